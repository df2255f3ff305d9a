/*
 * Gathers the serial operations, close through reset, into one table.
 */
#include "serial_operations.h"

const TransportOperations serialOperations = {
    serialClose,           serialRead, serialWrite, serialGetParsedStatus, serialGetOnlineStatus, serialBeginCheckedBlock,
    serialEndCheckedBlock, serialResetDevice};
