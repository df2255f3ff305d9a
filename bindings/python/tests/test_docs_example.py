"""The example in docs/python.md, run as it stands in a process of its own."""

import os
import re
import subprocess
import sys

RECEIPT = ["WIRELANE CAFE", "Harbour Street 7",
           "1 x Espresso                        2.40",
           "1 x Croissant                       1.90",
           "2 x Orange juice                    6.20",
           "TOTAL                              10.50",
           "Thank you!",
           "----------------- partial cut -----------------"]


def example_source():
    with open(os.path.join(os.environ["WIRELANE_DOCS"], "python.md"), encoding="utf-8") as page:
        found = re.search(r"```python\n(.*?)\n```", page.read(), re.S)
    assert found, "docs/python.md has no python example"
    return found.group(1)


def test_the_example_prints_the_demo_receipt_in_a_confirmed_checked_block(printersim, tmp_path):
    script = tmp_path / "print_receipt.py"
    script.write_text(example_source() + "\n", encoding="utf-8")
    run = subprocess.run([sys.executable, str(script), printersim.port_name], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip() == "receipt printed and confirmed"
    assert [line for line in printersim.printed() if line] == RECEIPT, printersim.output()
