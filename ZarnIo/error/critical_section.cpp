/*
 * Wraps a heap-allocated recursive mutex, so a thread may nest locks, unlocking once per lock.
 */
#include "ZarnIo/ZCriticalSection.h"

ZCriticalSection::ZCriticalSection() : section_(new std::recursive_mutex) {}

ZCriticalSection::~ZCriticalSection()
{
    delete section_;
}

void ZCriticalSection::lock()
{
    section_->lock();
}

void ZCriticalSection::unlock()
{
    section_->unlock();
}
