#include <QApplication>
#include <gtest/gtest.h>

// Weak, so that another main of this test program (if one is added) takes precedence.
__attribute__((weak)) int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
