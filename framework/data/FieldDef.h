#pragma once
#include "qvl/Global.h"
#include "wire/Fields.h"

namespace qvl {

namespace wire = qpx::wire;

// Types a field of a data set (and a column of a data packet) can have, and one column of a
// data set or packet: the wire's own (wire/Fields.h), so that a data set declares its fields
// exactly as the server declares its packets. A string declared without a size has 20.
using wire::FieldType;
using FieldDef = wire::Field;
using FieldDefs = wire::Fields;

} // namespace qvl
