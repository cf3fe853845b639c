/*
 * Decides whether a JPEG, PNG or BMP can be read through to its last row, without keeping the
 * pixels. The JPEG and PNG checks run libjpeg and libpng over the bytes in memory, decode into one
 * reused row buffer, and turn a library error into a long jump back to a helper that returns
 * false. The function around each helper owns the decoder and the buffer, so both are released
 * whether or not the jump was taken. BMP needs no library: its header gives the size the pixel
 * data must have, or its run-length stream is walked to the end marker.
 */
#include "methods/PictureDecode.h"
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace qpx::methods {

// ------------------------------------------------------------------------------------ JPEG

namespace {

// mgr has to stay the first member: the callbacks receive only cinfo->err, which points at mgr,
// and cast it back to the whole struct to reach jump.
struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    // libjpeg does not expect error_exit to return, and its default ends the process, so control
    // goes back to the setjmp in jpegDecodeRows.
    std::longjmp(reinterpret_cast<JpegFailure *>(cinfo->err)->jump, 1);
}

// Warnings are what libjpeg says of data cut short ("premature end"), of bytes where a marker
// belongs and of corrupt entropy-coded data, whose rows it then makes up: refused here.
void jpegMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings; zero and above are trace messages, which are ignored.
    if (level < 0)
        std::longjmp(reinterpret_cast<JpegFailure *>(cinfo->err)->jump, 1);
}

// Kept apart from jpegDecodes so that no object with a destructor lives across setjmp.
bool jpegDecodeRows(jpeg_decompress_struct &cinfo, JpegFailure &failure, const QByteArray &bytes,
                    std::vector<JSAMPLE> &row)
{
    if (setjmp(failure.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    // Has to follow the create call, which sets up cinfo.mem.
    cinfo.mem->max_memory_to_use = DecoderMemoryLimit;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_start_decompress(&cinfo);
    // The output size is known only once decompression has started: 100 pixels of 3 components
    // need 300 samples.
    row.resize(size_t(cinfo.output_width) * size_t(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height)
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            return false;
    // Reads on to the end marker, so data cut off after the last row still raise a warning and
    // fail.
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

bool jpegDecodes(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpegErrorExit;
    failure.mgr.emit_message = jpegMessage;
    std::vector<JSAMPLE> row;
    const bool ok = jpegDecodeRows(cinfo, failure, bytes, row);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// ------------------------------------------------------------------------------------ PNG

namespace {

// The position in bytes the caller keeps alive. at never passes the size, so the subtraction in
// pngRead cannot go negative.
struct PngSource {
    const QByteArray *bytes;
    qsizetype at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
    if (n > size_t(src->bytes->size() - src->at))
        png_error(png, "data end early");
    memcpy(out, src->bytes->constData() + src->at, n);
    src->at += qsizetype(n);
}

// libpng's error handler must not return. The message is dropped and the jump lands in
// pngDecodeRows.
[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {} // an odd colour profile does not spoil a picture

bool pngDecodeRows(png_structp png, png_infop info, std::vector<png_byte> &row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Gives 7 passes for an interlaced picture and 1 otherwise; it must be called before
    // png_read_update_info settles the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row.data(), nullptr);
    // Reads the chunks that follow the pixels up to the end chunk, so a file cut off there fails
    // too.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool pngDecodes(const QByteArray &bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{&bytes};
    png_set_read_fn(png, &src, pngRead);
    png_set_benign_errors(png, 0); // "too much image data" and the like are errors here
    png_set_user_limits(png, 20000, 20000);
    png_set_chunk_malloc_max(png, 16 * 1024 * 1024);
    std::vector<png_byte> row;
    const bool ok = pngDecodeRows(png, info, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// ------------------------------------------------------------------------------------ BMP

namespace {

// An RLE8 or RLE4 stream that stays within the picture and ends with its end marker.
bool rleComplete(const uchar *d, qsizetype n, qint64 width, qint64 height, bool four)
{
    // x and y may equal width and height: a full row, or an end of line after the last row, leaves
    // them just past the edge.
    qint64 x = 0, y = 0;
    qsizetype i = 0;
    while (i + 2 <= n) {
        const uchar count = d[i], code = d[i + 1];
        i += 2;
        if (count > 0) { // a run of count pixels
            x += count;
            if (x > width)
                return false;
            continue;
        }
        switch (code) {
        case 0: // end of line
            x = 0;
            if (++y > height)
                return false;
            break;
        case 1: // end of the picture
            return true;
        case 2: // move
            if (i + 2 > n)
                return false;
            x += d[i];
            y += d[i + 1];
            i += 2;
            if (x > width || y > height)
                return false;
            break;
        default: { // code literal pixels, padded to a whole word
            // RLE8 stores one pixel a byte, RLE4 two. With code 5 that is 5 bytes padded to 6, or
            // 3 padded to 4.
            const qsizetype bytesOf = four ? (code + 1) / 2 : code;
            i += (bytesOf + 1) & ~qsizetype(1);
            x += code;
            if (i > n || x > width)
                return false;
        }
        }
    }
    // The data ran out before an end marker.
    return false;
}

} // namespace

bool bmpDecodes(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    // 26 bytes are the 14-byte file header plus the smallest picture header, 12 bytes.
    if (n < 26)
        return false;
    const quint32 offset = qFromLittleEndian<quint32>(d + 10);
    const quint32 header = qFromLittleEndian<quint32>(d + 14);
    qint64 width = 0, height = 0;
    int bpp = 0;
    quint32 compression = 0;
    // The 12-byte header holds 16-bit dimensions and no compression field, so compression stays 0.
    if (header == 12) {
        width = qFromLittleEndian<quint16>(d + 18);
        height = qFromLittleEndian<quint16>(d + 20);
        bpp = qFromLittleEndian<quint16>(d + 24);
    } else {
        if (header < 40 || n < 14 + 40)
            return false;
        width = qFromLittleEndian<qint32>(d + 18);
        // A negative height means rows stored top to bottom. Widening before llabs keeps the
        // smallest 32-bit value from overflowing.
        height = std::llabs(qint64(qFromLittleEndian<qint32>(d + 22)));
        bpp = qFromLittleEndian<quint16>(d + 28);
        compression = qFromLittleEndian<quint32>(d + 30);
    }
    // The pixels must start after both headers and leave at least one byte to read.
    if (offset < 14 + header || offset >= quint64(n))
        return false;
    const uchar *pixels = d + offset;
    const qsizetype available = n - qsizetype(offset);
    switch (compression) {
    case 0:   // uncompressed
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return false;
        if (compression != 0 && bpp != 16 && bpp != 32)
            return false;
        // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31) / 32 * 4
        // gives 32 bytes. Extra data after the last row are accepted.
        const qint64 stride = (width * bpp + 31) / 32 * 4;
        return stride * height <= available;
    }
    case 1:
        return bpp == 8 && rleComplete(pixels, available, width, height, false);
    case 2:
        return bpp == 4 && rleComplete(pixels, available, width, height, true);
    default: // a JPEG or PNG inside a BMP, or an unknown kind
        return false;
    }
}

} // namespace qpx::methods
