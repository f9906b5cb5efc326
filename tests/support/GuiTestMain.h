#pragma once

// For window tests only (needs QtWidgets): the program that runs one QtTest class.
#include "viewer/Prefetch.h"

#include <QApplication>
#include <QtTest>

namespace testsupport {

// Runs the test class as QTEST_MAIN would, then lets the pictures still rendering in the
// background end: the renders run on detached threads, and one still drawing while the program
// tears down Qt's static objects would crash it.
template <typename TestClass>
int RunGuiTest(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    int result = 0;
    {
        TestClass test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (!viewer::AwaitRunningRenders(30000)) {
        qWarning("a background render did not end");
        return result == 0 ? 1 : result;
    }
    return result;
}

}  // namespace testsupport
