#pragma once
#include "qvl/ui/Control.h"
#include <QImage>
#include <QWidget>
#include <functional>

namespace qvl {

class TField;

// Picture control: shows the JPEG, PNG or BMP bytes of a blob field (or a file). shrinkToFit
// scales a larger picture down to the frame; zoomToFit scales any picture to fill the frame
// (aspect kept); both off shows it at its own size from the top-left corner (scroll bars).
// Bytes that are no picture show an empty frame (Picture() null).
// Pictures are outside input: a file larger than MaxFileBytes is not read, and a picture is
// decoded only when its declared size is at most MaxPixels and within the image reader's
// allocation limit, so a hostile file is refused instead of exhausting memory.
// A null field may stand for a picture not fetched yet: OnFetchPicture, when set, is asked
// for its bytes (the screen fetches and caches them); the field itself stays as it is.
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

    static constexpr qint64 MaxFileBytes = 40 * 1024 * 1024;
    static constexpr qint64 MaxPixels = 40LL * 1000 * 1000;
    static constexpr int AllocationLimitMB = 256;

    const QImage &Picture() const { return m_image; }
    QByteArray PictureBytes() const { return m_bytes; }
    // Loads a file: shows it and, when bound to a field of an editing data set, stores its
    // bytes there. False, with the Portuguese reason in *error, when the file cannot be read,
    // is too large or is no JPEG / PNG / BMP picture; the field is then left as it was.
    bool LoadFromFile(const QString &path, QString *error = nullptr);
    // Decodes bytes with the limits above; a null image (and the reason) when refused.
    static QImage DecodePicture(const QByteArray &bytes, QString *error = nullptr);

    std::function<QByteArray(TField &field)> OnFetchPicture;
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
