// The out-of-line destructors that anchor the interfaces' virtual tables.
#include "ZarnIo/ZStackInterface.h"

ZStackInfoInterface::~ZStackInfoInterface() = default;
ZStackInterface::~ZStackInterface() = default;
