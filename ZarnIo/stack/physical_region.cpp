// ZStackPhysicalRegion: zero box with the identity matrix.
#include "ZarnIo/ZStackRegion.h"

ZStackPhysicalRegion::ZStackPhysicalRegion(unsigned rank)
    : start(rank, 0.0), end(rank, 0.0), matrix(rank, rank)
{
    for (unsigned i = 0; i < rank; ++i)
        matrix(i, i) = 1.0;
}
