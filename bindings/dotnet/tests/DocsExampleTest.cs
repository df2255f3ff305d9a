using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Wirelane.Tests
{
    /// <summary>The example in docs/dotnet.md, compiled as it stands and run in a Mono of its own.</summary>
    [TestFixture]
    public class DocsExampleTest
    {
        private static readonly string[] Receipt =
        {
            "WIRELANE CAFE", "Harbour Street 7",
            "1 x Espresso                        2.40",
            "1 x Croissant                       1.90",
            "2 x Orange juice                    6.20",
            "TOTAL                              10.50",
            "Thank you!",
            "----------------- partial cut -----------------",
        };

        private static string ExampleSource()
        {
            string page = File.ReadAllText(Path.Combine(TestEnvironment.Required("WIRELANE_DOCS"), "dotnet.md"));
            Match example = Regex.Match(page, "```csharp\n(.*?)\n```", RegexOptions.Singleline);
            Assert.IsTrue(example.Success, "docs/dotnet.md has no csharp example");
            return example.Groups[1].Value + "\n";
        }

        private static string Run(string program, string arguments, out int exitCode)
        {
            var start = new ProcessStartInfo(program, arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            using (Process process = Process.Start(start))
            {
                var error = process.StandardError.ReadToEndAsync();
                string output = process.StandardOutput.ReadToEnd();
                Assert.IsTrue(process.WaitForExit(120000), program + " did not end");
                exitCode = process.ExitCode;
                return output + error.Result;
            }
        }

        [Test]
        public void TheExamplePrintsTheDemoReceiptInAConfirmedCheckedBlock()
        {
            string work = Path.Combine(Path.GetTempPath(), "wirelane-dotnet-example-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(work);
            try
            {
                string library = TestEnvironment.Required("WIRELANE_DOTNET_DLL");
                string source = Path.Combine(work, "PrintReceipt.cs");
                File.WriteAllText(source, ExampleSource());
                File.Copy(library, Path.Combine(work, Path.GetFileName(library)));
                string exe = Path.Combine(work, "PrintReceipt.exe");
                int exitCode;
                string compiled = Run(TestEnvironment.Required("WIRELANE_MCS"),
                                      "-nologo -warnaserror+ -r:" + library + " -out:" + exe + " " + source, out exitCode);
                Assert.AreEqual(0, exitCode, compiled);

                using (var printer = new Printersim())
                {
                    string output = Run(TestEnvironment.Required("WIRELANE_MONO"), exe + " " + printer.PortName, out exitCode);
                    Assert.AreEqual(0, exitCode, output);
                    Assert.AreEqual("receipt printed and confirmed", output.Trim());
                    List<string> printed = printer.Printed().FindAll(line => line.Length > 0);
                    CollectionAssert.AreEqual(Receipt, printed, printer.Output());
                }
            }
            finally
            {
                Directory.Delete(work, true);
            }
        }
    }
}
