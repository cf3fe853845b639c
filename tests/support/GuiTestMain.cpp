#include <QApplication>
#include <gtest/gtest.h>

// The main of the test programs that need widgets. It sits in the support library, so the
// linker takes it only for a program that has no main of its own.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
