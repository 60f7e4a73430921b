// ZStackPosition: the place of a stack among global axes.
#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZStackRegion.h"
#include "ZarnIo/error/raise.h"

// Keeps three arrays in step: n axis names, n offsets and an n by rank projection from stack axes
// to global axes. They start at size zero, create sizes them for a stack, and is_valid_for tests
// that their shapes still agree with each other and with a stack's rank.
ZStackPosition::ZStackPosition()
{
    axes.set_size(std::vector<unsigned>{0}, ZProparrayBase::keep_count);
    offset.set_size(std::vector<unsigned>{0}, ZProparrayBase::keep_count);
    projection.set_size(std::vector<unsigned>{0, 0}, ZProparrayBase::keep_count);
}

void ZStackPosition::create(const std::vector<unsigned>& sizes, unsigned n)
{
    const unsigned rank = static_cast<unsigned>(sizes.size());
    if (n == 0)
        n = rank;
    if (rank > n)
        Zarn::raise_error("Rank cannot be larger than the number of global axes!");
    axes.set_size(std::vector<unsigned>{n}, ZProparrayBase::new_data);
    offset.set_size(std::vector<unsigned>{n}, ZProparrayBase::new_data);
    projection.set_size(std::vector<unsigned>{n, rank}, ZProparrayBase::new_data);
    // With rank 2 and n = 3 the ones go to (0,0) and (1,1); the rank check above keeps this
    // diagonal inside the n rows.
    for (unsigned i = 0; i < rank; ++i)
        projection(i, i) = 1.0;
}

void ZStackPosition::create(const ZStackInfoInterface* info, unsigned n)
{
    create(info->get_sizes(), n);
    const std::vector<std::string>& labels = info->get_labels();
    const unsigned rank = info->get_rank();
    // Stops at the shorter of rank and label count, so further global axes get no name here.
    for (unsigned k = 0; k < rank && k < labels.size(); ++k)
        axes[k].from(labels[k], ZPropstring::system_codepage);
}

bool ZStackPosition::is_valid_for(const ZStackInfoInterface* info) const
{
    const std::vector<unsigned> names = axes.get_size(true);
    const std::vector<unsigned> offsets = offset.get_size(true);
    const std::vector<unsigned> shape = projection.get_size(true);
    return names.size() == 1 && offsets.size() == 1 && offsets[0] == names[0] &&
           shape.size() == 2 && shape[0] == names[0] && shape[1] == info->get_rank();
}
