/* The public header compiles as plain C. */
#include <wirelane.h>

int wirelaneStatusRecordSize(void) { return (int)sizeof(ParsedStatusV2); }
