/* The job layer's header compiles as plain C. */
#include <wirelane_job.h>

int jobOutcomeKeySize(void) { return (int)sizeof(((WirelaneJobOutcome*)0)->key); }
