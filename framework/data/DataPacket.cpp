#include "qvl/data/DataPacket.h"
#include "qvl/data/RowStore.h"

namespace qvl {

int DataPacket::rowCount() const
{
    return rows ? rows->rowCount() : 0;
}

namespace {
// QVariant carries packets and change sets between the codec, the connection and screens.
const int kRegistered = [] {
    qRegisterMetaType<qvl::DataPacket>("qvl::DataPacket");
    qRegisterMetaType<qvl::ChangeSet>("qvl::ChangeSet");
    return 0;
}();
} // namespace

} // namespace qvl
