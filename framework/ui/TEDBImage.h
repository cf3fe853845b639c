#pragma once
#include "qvl/ui/Control.h"
#include <QImage>
#include <QWidget>

namespace qvl {

class TField;

// Picture control: shows the JPEG or BMP bytes of a blob field (or a file). shrinkToFit
// scales a larger picture down to the frame; zoomToFit scales any picture to fill the frame
// (aspect kept); both off shows it at its own size from the top-left corner (scroll bars).
// Bytes that are no picture show an empty frame (Picture() null).
class QVL_EXPORT TEDBImage : public QWidget, public TControl, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool shrinkToFit READ shrinkToFit WRITE setShrinkToFit)
    Q_PROPERTY(bool zoomToFit READ zoomToFit WRITE setZoomToFit)
public:
    explicit TEDBImage(QWidget *parent = nullptr);

    bool shrinkToFit() const { return m_shrink; }
    void setShrinkToFit(bool on);
    void SetShrinkToFit(bool on) { setShrinkToFit(on); }
    bool zoomToFit() const { return m_zoom; }
    void setZoomToFit(bool on);
    void SetZoomToFit(bool on) { setZoomToFit(on); }

    const QImage &Picture() const { return m_image; }
    QByteArray PictureBytes() const { return m_bytes; }
    // Loads a file: shows it and, when bound to a field of an editing data set, stores its
    // bytes there. False when the file cannot be read or is no JPEG / BMP picture.
    bool LoadFromFile(const QString &path);
    // Shows bytes without storing them.
    bool LoadFromBytes(const QByteArray &bytes);
    void Clear();
    // Where the picture is drawn in the current mode (for tests and hit checks).
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void loadFromField();
    QImage m_image;
    QByteArray m_bytes;
    bool m_shrink = true, m_zoom = false;
    QPoint m_offset;
};

} // namespace qvl
