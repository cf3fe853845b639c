/*
 * Decides from a change set and the list's filter whether one saved row can go back into the list
 * without a reload, and maps a coded column to the edit and page that hold it. The first test
 * compares old and new values only for the columns the filter narrows; the second is a plain table
 * search.
 */
#include "asset/SavedRow.h"
#include "asset/AssetList.h"

namespace qpx {

namespace {

bool all(const QString &value)
{
    return value.trimmed() == QLatin1String("T");
}

// An empty value means no restriction here, whereas all() accepts only "T", so an empty branch
// filter counts as restricted.
bool none(const QString &value)
{
    const QString v = value.trimmed();
    return v.isEmpty() || v == QLatin1String("T");
}

bool changes(const qvl::ChangeSet &delta, const qvl::ChangeSet::Change &c, const char *field)
{
    const int i = delta.indexOf(QLatin1String(field));
    // A column that the packet does not carry counts as unchanged.
    if (i < 0)
        return false;
    const QVariant &a = c.oldValues.value(i), &b = c.newValues.value(i);
    // NULL to NULL is no change and NULL to a value is one; the values themselves are compared
    // only when both are set.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    return an != bn || (!an && a != b);
}

} // namespace

bool TakesSavedRowInPlace(const qvl::ChangeSet &delta, const AssetFilter &f)
{
    if (delta.changes.size() != 1 || delta.changes[0].op != qvl::ChangeSet::Op::Update)
        return false;
    const qvl::ChangeSet::Change &c = delta.changes[0];
    // With stCdFilial "T" a changed CDFILIAL is ignored; with a branch code there it forces a
    // reload. The acquisition date works the other way round and restricts when stDataT is empty.
    const struct {
        bool restricted;
        const char *field;
    } criteria[] = {
        {true, "CDPATRIBEMATIVO"},
        {!all(f.stCdBemA), "CDBEMATIVO"},
        {!all(f.stCdFilial), "CDFILIAL"},
        {!all(f.stGrupoBem), "CDGRUPOBEM"},
        {!all(f.stCentCusto), "CDCENTCUST"},
        {!none(f.stNotaFiscal), "NRLANCTONF"},
        {f.stDataT.trimmed().isEmpty(), "DTAQUIBEMATIVO"},
        {!all(f.stSituacao), "DTBAIXATOTABEMA"},
        {!none(f.stFornecedor), "CDFORNECED"},
        {!all(f.stStatusLocal), "IDBEMALOC"},
    };
    for (const auto &k : criteria)
        if (k.restricted && changes(delta, c, k.field))
            return false;
    return true;
}

CodedFieldPlace PlaceOfCodedField(const QString &field)
{
    static const struct {
        const char *field;
        CodedFieldPlace place;
    } places[] = {
        {"NRINSJURFORN", {"dbeFornecedor", "tshFormulario"}},
        {"SGUNIDADE", {"dbeSgUnidade", "tshFormulario"}},
        {"CDGRUPOBEM", {"dbeCdGrupoBem", "tshFormulario"}},
        {"CDTIPODEPREC", {"dbeCdTipoDeprec", "tshFormulario"}},
        {"CDREGIMEBEM", {"dbeCdRegimeBem", "tshFormulario"}},
        {"CDCLASSIFICABEM", {"medCdClassificaBem", "tshDadosComplementares"}},
        {"CDFILIAL", {"dbeCdFilial", "tshDadosComplementares"}},
        {"CDCENTCUST", {"dbeCdCentCust", "tshDadosComplementares"}},
        {"CDSETOR", {"dbeCdSetor", "tshDadosComplementares"}},
        {"CDOPERADOR", {"dbeCdOperador", "tshDadosComplementares"}},
        {"CDESTCONSERVA", {"dbeCdEstConserva", "tshDadosComplementares"}},
        {"CDFABRIC", {"dbeCdFabric", "tshDadosComplementares"}},
        {"CDMODELO", {"dbeCdModelo", "tshDadosComplementares"}},
        {"CDBEMPRINCIPAL", {"dbeCdBemPrin", "tshDadosComplementares"}},
    };
    for (const auto &p : places)
        if (field.compare(QLatin1String(p.field), Qt::CaseInsensitive) == 0)
            return p.place;
    return {};
}

} // namespace qpx
