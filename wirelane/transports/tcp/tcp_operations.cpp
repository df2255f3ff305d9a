// The network transport's operations; it has no reset.
#include "tcp_operations.h"

const TransportOperations tcpOperations = {
    tcpClose,           tcpRead, tcpWrite, tcpGetParsedStatus, tcpGetOnlineStatus, tcpBeginCheckedBlock,
    tcpEndCheckedBlock, nullptr};
