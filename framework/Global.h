#pragma once
// Export macro of libqvl: symbols are hidden unless marked.
#if defined(QVL_BUILD)
#define QVL_EXPORT __attribute__((visibility("default")))
#else
#define QVL_EXPORT __attribute__((visibility("default")))
#endif
