/*
 * Shows a picture taken from a bound field, a file or raw bytes. Every source ends in
 * LoadFromBytes, which keeps the bytes, decodes them through DecodePicture and resets the scroll
 * offset before a repaint. pictureRect turns the image, the two fit flags and the offset into the
 * rectangle that painting uses and the wheel handler tests. A file's bytes reach the field only
 * after they have decoded, and only while the link is editing.
 */
#include "qvl/ui/TEDBImage.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QWheelEvent>

namespace qvl {

namespace {
const QString NotAPicture = QStringLiteral("O arquivo não é uma imagem JPEG, PNG ou BMP.");
const QString Unreadable = QStringLiteral("O arquivo não é uma imagem legível: seu cabeçalho está danificado.");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

QImage TEDBImage::DecodePicture(const QByteArray &bytes, QString *error)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Read from the bytes themselves, as a buffer has no file name to go by.
    const QByteArray fmt = reader.format().toLower();
    if (fmt != "jpeg" && fmt != "jpg" && fmt != "png" && fmt != "bmp") {
        setError(error, NotAPicture);
        return {};
    }
    const QSize size = reader.size();
    if (!size.isValid()) { // the header could not be read
        setError(error, Unreadable);
        return {};
    }
    // Widened to 64 bits before multiplying, since 65536 x 65536 would overflow an int. 8000 x
    // 5000 is exactly the limit and passes; 8000 x 5001 is refused before any pixel is decoded.
    if (qint64(size.width()) * size.height() > MaxPixels) {
        setError(error, QStringLiteral("A imagem é grande demais para ser mostrada (%1 x %2).")
                            .arg(size.width())
                            .arg(size.height()));
        return {};
    }
    // The limit is the reader's, process-wide; it is set before every decode so that no
    // other code's setting lets a hostile picture through here.
    QImageReader::setAllocationLimit(AllocationLimitMB);
    // Can still fail within MaxPixels: 40 million pixels at 8 bytes each need about 305 MiB, over
    // the reader's limit, and the result is then null.
    QImage image = reader.read();
    if (image.isNull())
        setError(error, NotAPicture);
    return image;
}

TEDBImage::TEDBImage(QWidget *parent) : QWidget(parent), TControl(this), TFieldControl(this)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    connect(m_link, &TFieldDataLink::recordChanged, this, &TEDBImage::loadFromField);
}

void TEDBImage::setShrinkToFit(bool on)
{
    m_shrink = on;
    m_offset = {};
    update();
}

void TEDBImage::setZoomToFit(bool on)
{
    m_zoom = on;
    m_offset = {};
    update();
}

void TEDBImage::loadFromField()
{
    // Without a data source, a picture loaded by hand stays as it is.
    if (!dataSource())
        return;
    TField *f = Field();
    if (f && f->IsNull() && OnFetchPicture) {
        LoadFromBytes(OnFetchPicture(*f));
        return;
    }
    LoadFromBytes(f && !f->IsNull() ? f->AsBytes() : QByteArray());
}

bool TEDBImage::LoadFromBytes(const QByteArray &bytes)
{
    // Kept even when decoding fails, so PictureBytes() may hold data while Picture() is null.
    // Empty bytes clear the view and also return false.
    m_bytes = bytes;
    m_image = bytes.isEmpty() ? QImage() : DecodePicture(bytes);
    m_offset = {};
    update();
    return !m_image.isNull();
}

bool TEDBImage::LoadFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Não foi possível abrir o arquivo %1.").arg(path));
        return false;
    }
    if (file.size() > MaxFileBytes) {
        setError(error, QStringLiteral("O arquivo %1 é grande demais (limite de %2 MiB).")
                            .arg(path)
                            .arg(MaxFileBytes / (1024 * 1024)));
        return false;
    }
    // Asks for one byte past the limit, so a file that grew after the size check shows up as too
    // large instead of being cut short.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes) { // grew while it was read
        setError(error, QStringLiteral("O arquivo %1 é grande demais (limite de %2 MiB).")
                            .arg(path)
                            .arg(MaxFileBytes / (1024 * 1024)));
        return false;
    }
    // Decoded before the field is touched, so a refused file leaves both field and view unchanged.
    if (DecodePicture(bytes, error).isNull())
        return false;
    TField *f = Field();
    if (f && m_link->editing()) {
        f->SetAsBytes(bytes); // the reload from the field shows it
        // Skips a second decode when the field's reload has already brought these bytes in.
        if (m_bytes != bytes)
            LoadFromBytes(bytes);
    } else {
        LoadFromBytes(bytes);
    }
    fire(OnChange);
    return true;
}

void TEDBImage::Clear()
{
    if (TField *f = Field(); f && m_link->editing())
        f->Clear();
    // Runs last, so the view ends empty even if OnFetchPicture supplied a picture for the field
    // just cleared.
    LoadFromBytes({});
}

QRect TEDBImage::pictureRect() const
{
    if (m_image.isNull())
        return {};
    const QSize own = m_image.size();
    const QSize frame = size();
    QSize shown = own;
    // A 1000 x 500 picture in a 400 x 400 frame becomes 400 x 200, placed at (0, 100).
    if (m_zoom || (m_shrink && (own.width() > frame.width() || own.height() > frame.height())))
        shown = own.scaled(frame, Qt::KeepAspectRatio);
    if (shown != own) {
        // Fitted pictures are centred.
        return QRect(QPoint((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown);
    }
    return QRect(-m_offset, own);
}

void TEDBImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_image);
}

void TEDBImage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    update();
}

void TEDBImage::wheelEvent(QWheelEvent *e)
{
    // At its own size a large picture is moved with the wheel (Shift: sideways).
    if (m_image.isNull() || pictureRect().size() != m_image.size()) {
        // Left to the parent, so that a surrounding scroll area can still use the wheel.
        e->ignore();
        return;
    }
    // One usual wheel notch is 120 units, so it moves the picture 60 pixels.
    const int step = -e->angleDelta().y() / 2;
    QPoint o = m_offset + ((e->modifiers() & Qt::ShiftModifier) ? QPoint(step, 0) : QPoint(0, step));
    // A 1000 pixel wide picture in a 400 pixel frame scrolls from 0 to 600. The inner max keeps
    // the upper bound from going negative when the picture is narrower, which clamp does not
    // allow.
    o.setX(std::clamp(o.x(), 0, std::max(0, m_image.width() - width())));
    o.setY(std::clamp(o.y(), 0, std::max(0, m_image.height() - height())));
    m_offset = o;
    update();
}

} // namespace qvl
