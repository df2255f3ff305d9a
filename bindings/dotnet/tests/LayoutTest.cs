using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Wirelane.Tests
{
    /// <summary>The binding's records against the C header, byte for byte.</summary>
    [TestFixture]
    public class LayoutTest
    {
        private sealed class Record
        {
            internal int Size;
            internal readonly List<string> Fields = new List<string>();
        }

        // As the C compiler laid them out: "name offset size" per field.
        private static Dictionary<string, Record> CLayout()
        {
            var records = new Dictionary<string, Record>();
            foreach (string line in File.ReadAllLines(TestEnvironment.Required("WIRELANE_RECORD_LAYOUT")))
            {
                string[] words = line.Split(' ');
                if (words[0] == "record")
                    records[words[1]] = new Record { Size = int.Parse(words[2]) };
                else if (words[0] == "field")
                    records[words[1]].Fields.Add(words[2] + " " + words[3] + " " + words[4]);
            }
            return records;
        }

        private static int FieldSize(FieldInfo field)
        {
            var marshalAs = (MarshalAsAttribute)Attribute.GetCustomAttribute(field, typeof(MarshalAsAttribute));
            if (field.FieldType.IsArray)
                return marshalAs.SizeConst * Marshal.SizeOf(field.FieldType.GetElementType());
            return Marshal.SizeOf(field.FieldType);
        }

        private static Record Declared(Type type)
        {
            var record = new Record();
            IEnumerable<FieldInfo> fields = type.GetFields(BindingFlags.Instance | BindingFlags.Public)
                .OrderBy(field => Marshal.OffsetOf(type, field.Name).ToInt64());
            foreach (FieldInfo field in fields)
                record.Fields.Add(field.Name + " " + Marshal.OffsetOf(type, field.Name) + " " + FieldSize(field));
            return record;
        }

        [Test]
        public void EveryRecordHasTheCHeadersSizeAndEveryVersion2FieldItsNameOffsetAndSize()
        {
            Dictionary<string, Record> c = CLayout();
            CollectionAssert.AreEquivalent(new[] { "ParsedStatusV0", "ParsedStatusV1", "ParsedStatusV2" }, c.Keys);
            foreach (Type type in new[] { typeof(ParsedStatusV0), typeof(ParsedStatusV1), typeof(ParsedStatusV2) })
                Assert.AreEqual(c[type.Name].Size, Marshal.SizeOf(type), type.Name + ": size");
            CollectionAssert.AreEqual(c["ParsedStatusV2"].Fields, Declared(typeof(ParsedStatusV2)).Fields,
                                      "ParsedStatusV2: name offset size");
        }

        [Test]
        public void TheStatusHasEveryFieldOfTheVersion2Record()
        {
            IEnumerable<string> expected = CLayout()["ParsedStatusV2"].Fields
                .Select(field => field.Split(' ')[0]).Select(name => char.ToUpperInvariant(name[0]) + name.Substring(1));
            IEnumerable<string> properties = typeof(PrinterStatus).GetProperties().Select(property => property.Name);
            CollectionAssert.AreEquivalent(expected, properties);
        }

        [Test]
        public void TheAssemblyHasTheLibrarysVersion()
        {
            Version version = typeof(PrinterPort).Assembly.GetName().Version;
            Assert.AreEqual(TestEnvironment.Required("WIRELANE_VERSION"),
                            version.Major + "." + version.Minor + "." + version.Build);
        }
    }
}
