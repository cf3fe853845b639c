#pragma once
#include <QObject>
#include <QString>
#include <functional>

namespace qvl {
class TClientDataSet;
class TDataSet;
class TDataSource;
} // namespace qvl

namespace qpx {

// The detail registers of the asset screen: one client data set and data source per page.
// Their contents and behaviour belong to each register; the screen only switches dtsPadrao
// to them and asks them to load for the current asset. A loader that a register has not
// installed yet does nothing.
class DetailSets : public QObject {
    Q_OBJECT
public:
    explicit DetailSets(QObject *parent);

    qvl::TClientDataSet *cdsEspecBemAtivo, *cdsCtblBemAtivo, *cdsRateio, *cdsSuspensao, *cdsFotoBem, *cdsImpostoBem,
        *cdsParcela;
    qvl::TDataSource *dtsEspecBemAtivo, *dtsCtblBemAtivo, *dtsRateio, *dtsSuspensao, *dtsFotoBem, *dtsImpostoBem,
        *dtsParcela;

    // Loaders for the current asset, installed by the registers.
    std::function<void()> Atualiza_EspecBem, Atualiza_CtblBem, getRateioBem, getSuspensao, CarregaFoto, AtualizaImposto,
        AtualizaParcela;
    // The apportionment total check; aborts (keeping the user on the page) when it fails.
    std::function<void()> VerificaTotalRateio;
    // The silent loads of the group's specifications and accounts, for the save of a new asset.
    std::function<void()> CarregaDoGrupoSilencioso;

    static void run(const std::function<void()> &loader)
    {
        if (loader)
            loader();
    }

    // True when ds is one of the detail data sets.
    bool isDetail(const qvl::TDataSet *ds) const;
};

} // namespace qpx
