// The out-of-line destructor of the shared stack interface.
#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZarnSharedMemory.h"

Remote::Stack::~Stack() = default;
