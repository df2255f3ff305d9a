using System;

namespace Wirelane
{
    /// <summary>
    /// A library call failed: LastError is the system's last error right after it
    /// (0 when the call set none), ErrorText the system's text for it.
    /// </summary>
    public class WirelaneException : Exception
    {
        public WirelaneException(string message, int lastError, string errorText)
            : base(lastError == 0 ? message : message + ": " + errorText + " (last error " + lastError + ")")
        {
            LastError = lastError;
            ErrorText = errorText;
        }

        public int LastError { get; private set; }
        public string ErrorText { get; private set; }
    }

    /// <summary>
    /// The open found the port held by another program or thread (last error
    /// 183, ERROR_ALREADY_EXISTS) for the whole of its time-out.
    /// </summary>
    public sealed class PortInUseException : WirelaneException
    {
        public PortInUseException(string message, int lastError, string errorText)
            : base(message, lastError, errorText)
        {
        }
    }

    /// <summary>
    /// The caller's arguments were refused before any call into the library: a
    /// null or over-long name, a closed port, a slice outside its buffer.
    /// LastError is 0.
    /// </summary>
    public sealed class WirelaneUsageException : WirelaneException
    {
        public WirelaneUsageException(string message) : base(message, 0, "")
        {
        }
    }
}
