using System;
using Wirelane;

// A second program holding a port: opens it, says "held", keeps it until a
// line arrives on standard input, closes it and says "closed".
//   PortHolder.exe PORT SETTINGS TIMEOUT_MS
internal static class PortHolder
{
    private static int Main(string[] args)
    {
        using (PrinterPort port = PrinterPort.Open(args[0], args[1], int.Parse(args[2])))
        {
            Console.WriteLine("held " + port.Name);
            Console.Out.Flush();
            Console.In.ReadLine();
        }
        Console.WriteLine("closed");
        return 0;
    }
}
