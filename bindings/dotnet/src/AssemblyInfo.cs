using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Wirelane.Net")]
[assembly: AssemblyDescription("Receipt and slip printers through the Wirelane port library")]
[assembly: AssemblyVersion("0.1.0.0")]
// The suites compare the interop records with the C header's layout.
[assembly: InternalsVisibleTo("Wirelane.Net.Tests")]
