/* The port libraries' header compiles as plain C too. */
#include <wirelane_port_library.h>

int portLibraryStatusRecordSize(void) { return (int)sizeof(ParsedStatusV2); }
