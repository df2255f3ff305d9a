using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Wirelane.Tests
{
    /// <summary>What the suite runs against, from the environment the build sets (bindings/CMakeLists.txt).</summary>
    internal static class TestEnvironment
    {
        internal static string Required(string variable)
        {
            string value = System.Environment.GetEnvironmentVariable(variable);
            if (string.IsNullOrEmpty(value))
                Assert.Fail(variable + " is not set: run the suite through ctest (dotnet_tests)");
            return value;
        }
    }

    /// <summary>
    /// printersim with one network printer on an address of the suite's block
    /// ($WIRELANE_SIM_NET), driven through its standard input.
    /// </summary>
    internal sealed class Printersim : IDisposable
    {
        private static int nextHost;

        private readonly Process process;
        private readonly List<string> lines = new List<string>();
        private readonly Queue<string> answers = new Queue<string>();

        internal Printersim() : this("inband")
        {
        }

        /// <summary>A printer in the status mode given ("inband" or "status").</summary>
        internal Printersim(string mode)
        {
            Address = TestEnvironment.Required("WIRELANE_SIM_NET") + "." + Interlocked.Increment(ref nextHost);
            var start = new ProcessStartInfo(TestEnvironment.Required("WIRELANE_PRINTERSIM"),
                                             "--net " + Address + ",mode=" + mode)
            {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
            };
            process = Process.Start(start);
            process.OutputDataReceived += (sender, e) => Received(e.Data);
            process.BeginOutputReadLine();
            Answer("printersim: ready", "start");
        }

        internal string Address { get; private set; }

        internal string PortName
        {
            get { return "TCP:" + Address; }
        }

        private void Received(string line)
        {
            lock (lines)
            {
                if (line == null)
                    answers.Enqueue(null);
                else
                {
                    lines.Add(line);
                    if (line == "printersim: ready" || line == "printersim: ok" || line.StartsWith("printersim: error"))
                        answers.Enqueue(line);
                }
                Monitor.PulseAll(lines);
            }
        }

        private void Answer(string expected, string what)
        {
            string answer = "nothing within 30 s";
            lock (lines)
            {
                DateTime end = DateTime.UtcNow.AddSeconds(30);
                while (answers.Count == 0 && DateTime.UtcNow < end)
                    Monitor.Wait(lines, TimeSpan.FromMilliseconds(100));
                if (answers.Count > 0)
                    answer = answers.Dequeue() ?? "printersim ended";
            }
            if (answer != expected)
                Assert.Fail("printersim on " + Address + ", " + what + ": " + answer + "\n" + Output());
        }

        /// <summary>Runs a command; fails unless printersim answers ok.</summary>
        internal void Command(string line)
        {
            process.StandardInput.WriteLine(line);
            process.StandardInput.Flush();
            Answer("printersim: ok", line);
        }

        /// <summary>The printed lines without their padding, once everything queued has been printed.</summary>
        internal List<string> Printed()
        {
            Command("wait-idle 20000");
            lock (lines)
                return lines.Where(line => line.StartsWith("p1|")).Select(line => line.Substring(3).Trim()).ToList();
        }

        /// <summary>Waits until printersim has taken the host's connection.</summary>
        internal void WaitForHost()
        {
            DateTime end = DateTime.UtcNow.AddSeconds(30);
            while (DateTime.UtcNow < end)
            {
                int before;
                lock (lines)
                    before = lines.Count;
                Command("status");
                lock (lines)
                    if (lines.Skip(before).Any(line => line.Contains(" connected=yes")))
                        return;
                Thread.Sleep(10);
            }
            Assert.Fail("printersim on " + Address + " saw no host\n" + Output());
        }

        internal string Output()
        {
            lock (lines)
                return string.Join("\n", lines.ToArray());
        }

        public void Dispose()
        {
            try
            {
                process.StandardInput.WriteLine("quit");
                process.StandardInput.Flush();
            }
            catch (System.IO.IOException)
            {
                // Gone already.
            }
            if (!process.WaitForExit(20000))
            {
                process.Kill();
                process.WaitForExit();
            }
            process.Dispose();
        }
    }
}
