#include "qvl/ui/TEDBImage.h"
#include "qvl/data/DataSource.h"
#include "qvl/core/Abort.h"
#include "ui/DataLink.h"
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QWheelEvent>

namespace qvl {

namespace {
// Only the two formats the register keeps.
QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QByteArray fmt = reader.format().toLower();
    if (fmt != "jpeg" && fmt != "jpg" && fmt != "bmp")
        return {};
    return reader.read();
}
} // namespace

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
    if (!dataSource())
        return;
    TField *f = Field();
    LoadFromBytes(f && !f->IsNull() ? f->AsBytes() : QByteArray());
}

bool TEDBImage::LoadFromBytes(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_image = bytes.isEmpty() ? QImage() : decodePicture(bytes);
    m_offset = {};
    update();
    return !m_image.isNull();
}

bool TEDBImage::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (decodePicture(bytes).isNull())
        return false;
    TField *f = Field();
    if (f && m_link->editing()) {
        f->SetAsBytes(bytes);   // the reload from the field shows it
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
    LoadFromBytes({});
}

QRect TEDBImage::pictureRect() const
{
    if (m_image.isNull())
        return {};
    const QSize own = m_image.size();
    const QSize frame = size();
    QSize shown = own;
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
        e->ignore();
        return;
    }
    const int step = -e->angleDelta().y() / 2;
    QPoint o = m_offset + ((e->modifiers() & Qt::ShiftModifier) ? QPoint(step, 0) : QPoint(0, step));
    o.setX(std::clamp(o.x(), 0, std::max(0, m_image.width() - width())));
    o.setY(std::clamp(o.y(), 0, std::max(0, m_image.height() - height())));
    m_offset = o;
    update();
}

} // namespace qvl
