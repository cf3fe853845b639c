#pragma once
#include "shared/DetailSets.h"
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qvl {
class TClientDataSet;
class TDataSet;
class TDataSource;
class TField;
} // namespace qvl

namespace qpx {

struct ScreenParts;

// The "Observação/Foto" page: the asset's observation and its photos (cdsFotoBem), with the
// three change flags StMudaObs, stMudaFoto and StMudaAjuste. Storing a photo row writes, in
// this order, the observation (Inclui_Obs), the fit setting (Atualiza_Ajuste) and the photo
// change set (SetFotoBem, then Manut_Foto), each only when its flag says it changed, then
// refreshes the screen. Server failures are reported by the result check and abort; a failed
// photo change set discards the local photo changes.
//
// The list arrives with the first photo's picture only: the others are fetched when they are
// first shown (GetImagemFotoBem) and kept until the list is loaded again.
class PhotoRegister : public QObject {
public:
    explicit PhotoRegister(ScreenParts &parts);

    // Declares cdsFotoBem's fields and connects the page's controls and the data set's events;
    // gives the page's record.
    DetailPage Wire();

    qvl::TClientDataSet *const cdsFotoBem;
    qvl::TDataSource *const dtsFotoBem;

    void CarregaFoto();
    void sbtAbrirFtoClick();
    void chbAjustaFotoClick();
    // Mouse down or space on the fit box: the photo list goes into edit when it has rows.
    void chbAjustaFotoPress();
    void dbeDsObsBemChange();
    void cdsFotoBemAfterScroll();
    void cdsFotoBemAfterPost();
    void cdsFotoBemAfterDelete();
    void cdsFotoBemAfterCancel();

    // The Qt form of the picture-open dialog's filter.
    static QString ImageFilter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QByteArray fetchPicture(qvl::TField &field);
    void sendPhotoChanges();
    void refresh();
    QString asset() const;
    bool editing() const;
    void chooseFile(bool inserting);

    ScreenParts &p;
    QHash<QString, QByteArray> m_pictures; // fetched pictures of the loaded list, by NRSEQFOTOBEM
    QString m_listAsset;                   // company and asset the list was loaded for
    QPointer<QWidget> m_fitBox;            // chbAjustaFoto, watched for presses
};

} // namespace qpx
