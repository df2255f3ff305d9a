using System;
using NUnit.Framework;

namespace Wirelane.Tests
{
    /// <summary>Bad input from the caller: the binding's own exception, no call into the library.</summary>
    [TestFixture]
    public class UsageTest
    {
        private static void Refused(TestDelegate call, string message)
        {
            var refused = Assert.Throws<WirelaneUsageException>(call);
            Assert.AreEqual(0, refused.LastError);
            StringAssert.Contains(message, refused.Message);
        }

        [Test]
        public void OpenRefusesBadArguments()
        {
            Refused(() => PrinterPort.Open(null, "", 100), "port name is null");
            Refused(() => PrinterPort.Open("TCP:127.0.0.2", null, 100), "settings is null");
            Refused(() => PrinterPort.Open(new string('X', 101), "", 100), "101 characters");
            Refused(() => PrinterPort.Open("TCP:127.0.0.2", new string('9', 101), 100), "101 characters");
            Refused(() => PrinterPort.Open("TCP:127.0.0.2\0COM1", "", 100), "NUL");
            Refused(() => PrinterPort.Open("TCP:127.0.0.2", "", -1), "negative");
        }

        [Test]
        public void SlicesOutsideTheBufferAreRefused()
        {
            using (var printer = new Printersim())
            {
                using (PrinterPort port = PrinterPort.Open(printer.PortName, "9100", 3000))
                {
                    int[][] slices = { new[] { -1, 1 }, new[] { 0, 5 }, new[] { 4, 1 }, new[] { 5, 0 }, new[] { 2, -1 } };
                    foreach (int[] slice in slices)
                    {
                        Refused(() => port.Write(new byte[4], slice[0], slice[1]), "do not lie inside");
                        Refused(() => port.Read(new byte[4], slice[0], slice[1]), "do not lie inside");
                    }
                    Refused(() => port.Write(null), "null");
                    Refused(() => port.Read(null), "null");
                    // Nothing of the refused writes reached the printer.
                    Assert.IsFalse(port.BeginCheckedBlock().Offline);
                    port.Write(System.Text.Encoding.ASCII.GetBytes("AFTER\n"));
                    Assert.IsFalse(port.EndCheckedBlock().Offline);
                }
                CollectionAssert.AreEqual(new[] { "AFTER" }, printer.Printed().FindAll(line => line.Length > 0));
            }
        }
    }
}
