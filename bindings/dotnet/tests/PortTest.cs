using System;
using System.Diagnostics;
using System.Text;
using NUnit.Framework;

namespace Wirelane.Tests
{
    /// <summary>Every call of the binding against printersim.</summary>
    [TestFixture]
    public class PortTest
    {
        // DLE EOT 1: the printer answers with one status byte.
        private static readonly byte[] StatusRequest = { 0x10, 0x04, 0x01 };

        // PortHolder.exe in a Mono of its own: holds the port until a line comes.
        private static Process StartHolder(string portName, int timeoutMs)
        {
            var start = new ProcessStartInfo(TestEnvironment.Required("WIRELANE_MONO"),
                TestEnvironment.Required("WIRELANE_PORT_HOLDER") + " " + portName + " 9100 " + timeoutMs)
            {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
            };
            return Process.Start(start);
        }

        [Test]
        public void OpenWriteAndACheckedBlock()
        {
            using (var printer = new Printersim())
            {
                PrinterPort kept;
                using (PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000))
                {
                    kept = port;
                    Assert.IsFalse(port.IsClosed);
                    Assert.AreEqual(printer.PortName, port.Name);
                    Assert.IsFalse(port.BeginCheckedBlock().Offline);
                    byte[] data = Encoding.ASCII.GetBytes("\x1b@ignored\nDOTNET LINE\n");
                    port.Write(data, 9, data.Length - 9);
                    PrinterStatus end = port.EndCheckedBlock();
                    Assert.IsFalse(end.Offline, end.ToString());
                }
                Assert.IsTrue(kept.IsClosed);
                CollectionAssert.Contains(printer.Printed(), "DOTNET LINE");
            }
        }

        [Test]
        public void ReadGetsThePrintersAnswer()
        {
            using (var printer = new Printersim())
            using (PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000))
            {
                printer.WaitForHost();
                port.Write(StatusRequest);
                Assert.AreEqual(1, port.Read(new byte[1]));
                var buffer = new byte[4];
                port.Write(StatusRequest);
                Assert.AreEqual(1, port.Read(buffer, 2, 1));
                Assert.AreEqual(0, buffer[0] | buffer[1] | buffer[3]);
            }
        }

        [Test]
        public void StatusAndOnlineFollowThePrinter()
        {
            // Its status service answers every request anew (settings 9101).
            using (var printer = new Printersim("status"))
            using (PrinterPort port = PrinterPort.Open(printer.PortName, "9101", 3000))
            {
                PrinterStatus status = port.GetStatus();
                Assert.IsFalse(status.CoverOpen);
                Assert.IsFalse(status.Offline);
                Assert.IsTrue(port.IsOnline());
                Assert.That(status.RawLength, Is.InRange(1, 64));
                Assert.AreEqual(status.RawLength, status.Raw.Length);
                printer.Command("set cover on");
                status = port.GetStatus();
                Assert.IsTrue(status.CoverOpen && status.Offline, status.ToString());
                Assert.IsFalse(port.IsOnline());
                printer.Command("set cover off");
                printer.Command("set paper-end on");
                Assert.IsTrue(port.GetStatus().ReceiptPaperEmpty);
            }
        }

        [Test]
        public void ResetOnANetworkPortFailsWithTheLibrarysAnswer()
        {
            using (var printer = new Printersim())
            using (PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000))
            {
                var failure = Assert.Throws<WirelaneException>(port.Reset);
                StringAssert.Contains("reset of " + printer.PortName, failure.Message);
            }
        }

        [Test]
        public void AFailedOpenCarriesTheLastErrorAndItsText()
        {
            // No printer listens on this address of the block: the connect runs out.
            string name = "TCP:" + TestEnvironment.Required("WIRELANE_SIM_NET") + ".250";
            var failure = Assert.Throws<WirelaneException>(() => PrinterPort.Open(name, "9100", 200));
            Assert.AreNotEqual(0, failure.LastError);
            Assert.IsNotEmpty(failure.ErrorText);
            StringAssert.Contains(failure.LastError.ToString(), failure.Message);
        }

        [Test]
        public void APortHeldByASecondProcessRaisesPortInUse()
        {
            using (var printer = new Printersim())
            {
                using (Process holder = StartHolder(printer.PortName, 3000))
                {
                    try
                    {
                        Assert.AreEqual("held " + printer.PortName, holder.StandardOutput.ReadLine());
                        var busy = Assert.Throws<PortInUseException>(() => PrinterPort.Open(printer.PortName, "9100", 200));
                        Assert.AreEqual(183, busy.LastError);
                        Assert.IsNotEmpty(busy.ErrorText);
                        holder.StandardInput.WriteLine();
                        holder.StandardInput.Flush();
                        Assert.AreEqual("closed", holder.StandardOutput.ReadLine());
                        Assert.IsTrue(holder.WaitForExit(30000));
                        Assert.AreEqual(0, holder.ExitCode);
                    }
                    finally
                    {
                        if (!holder.HasExited)
                            holder.Kill();
                    }
                }
                // Given back by the other process: the port opens here now.
                using (PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000))
                    Assert.IsTrue(port.IsOnline());
            }
        }

        [Test]
        public void DisposeClosesThePort()
        {
            using (var printer = new Printersim())
            {
                PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000);
                port.Dispose();
                Assert.IsTrue(port.IsClosed);
                Assert.IsTrue(port.Handle.IsClosed);
                port.Dispose(); // a second close does nothing
                TestDelegate[] calls =
                {
                    () => port.GetStatus(), () => port.IsOnline(), () => port.BeginCheckedBlock(),
                    () => port.EndCheckedBlock(), port.Reset, () => port.Write(new byte[1]), () => port.Read(new byte[1]),
                };
                foreach (TestDelegate call in calls)
                    StringAssert.Contains("is closed", Assert.Throws<WirelaneUsageException>(call).Message);
                // The lock went with the close: a second process gets the port within a
                // wait shorter than the connect's own bound.
                using (Process other = StartHolder(printer.PortName, 1000))
                {
                    Assert.AreEqual("held " + printer.PortName, other.StandardOutput.ReadLine());
                    other.StandardInput.WriteLine();
                    Assert.IsTrue(other.WaitForExit(30000));
                    Assert.AreEqual(0, other.ExitCode);
                }
            }
        }
    }
}
