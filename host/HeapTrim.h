#pragma once
// glibc keeps the pages freed in the middle of its heap resident: each reloaded asset list left
// the buffers of the one before it behind (hundreds of MB at 100,000 assets). check() gives them
// back to the system once what is resident but not in use has grown by Slack since the last
// look. It costs a read of /proc/self/statm and of the allocator's totals; a trim, a few tens
// of ms, happens only after a large list was let go. A fixed mmap threshold would do the same,
// but would map and unmap the window's paint buffer on every repaint.
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

class HeapTrim {
public:
    static constexpr qint64 Slack = 64 * 1024 * 1024;

    // True when it trimmed.
    bool check()
    {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
        const qint64 idle = residentBytes() - usedBytes();
        if (m_baseline < 0 || idle < m_baseline) {
            m_baseline = idle;
            return false;
        }
        if (idle - m_baseline <= Slack)
            return false;
        malloc_trim(0);
        m_baseline = residentBytes() - usedBytes();
        return true;
#else
        return false;
#endif
    }

private:
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    static qint64 residentBytes()
    {
        long pages = 0, resident = 0;
        FILE *f = std::fopen("/proc/self/statm", "r");
        if (!f)
            return 0;
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
        return qint64(resident) * ::sysconf(_SC_PAGESIZE);
    }
    // What the allocator has handed out: in its arenas and in mappings of their own.
    static qint64 usedBytes()
    {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.uordblks + m.hblkhd);
    }
#endif

    qint64 m_baseline = -1;
};
