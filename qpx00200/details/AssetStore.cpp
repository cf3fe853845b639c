/*
 * Posts the asset row locally with the save handlers detached, then sends its change set to the
 * server and merges the log only after the answer has passed its check.
 */
#include "details/AssetStore.h"

#include "shared/ScreenParts.h"

#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"

namespace qpx {

void StoreAssetRecord(ScreenParts &p, const QStringList &storedByServer)
{
    qvl::TClientDataSet &bem = *p.cdsBem;
    {
        // Neither the save's checks nor its own sending: this store sends the record below.
        qvl::DataSetEvent checks = std::move(bem.BeforePost), send = std::move(bem.AfterPost);
        bem.BeforePost = nullptr;
        bem.AfterPost = nullptr;
        // The destructor puts both handlers back even when Post leaves by an exception, so later
        // saves still run their checks.
        struct Restore {
            qvl::TClientDataSet &ds;
            qvl::DataSetEvent &saved, &sent;
            ~Restore()
            {
                ds.BeforePost = std::move(saved);
                ds.AfterPost = std::move(sent);
            }
        } restore{bem, checks, send};
        bem.Post();
    }
    if (bem.ChangeCount() == 0)
        return;
    qvl::BusyGuard busy(p.screen, qvl::saCursor);
    qvl::ChangeSet delta = bem.Delta();
    // Making old equal to new hides the field from the conflict check: old "01", new "02" travels
    // as "02" and "02". A name missing from the delta gives index -1 and is skipped.
    for (const QString &name : storedByServer) {
        const int f = delta.indexOf(name);
        for (qvl::ChangeSet::Change &c : delta.changes)
            if (f >= 0 && c.op == qvl::ChangeSet::Op::Update && f < c.oldValues.size() && f < c.newValues.size())
                c.oldValues[f] = c.newValues[f];
    }
    qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetBem, delta, QString()), true, 0);
    if (bem.LogChanges())
        bem.MergeChangeLog();
    qvl::Quorvel::AtualizaLocalCache({QStringLiteral("BEMATIVO")});
}

} // namespace qpx
