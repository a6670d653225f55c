#pragma once

// Qt Test's checks report to Qt Test's own log and return: inside a GoogleTest test a
// failed QVERIFY or a timed-out QTRY_* would end the test body and leave it passing.
// Including this header (after or instead of <QTest>) makes each of them a GoogleTest
// assertion, so a wait that runs out fails the test.
#include <ostream>

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

#undef QVERIFY
#undef QCOMPARE
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QVERIFY(expr) ASSERT_TRUE(expr)
#define QCOMPARE(actual, expected) ASSERT_EQ(actual, expected)
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, timeout)) << "waited for: " #expr
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30'000)
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                            \
    do {                                                                                \
        (void)QTest::qWaitFor([&]() { return bool((actual) == (expected)); }, timeout); \
        ASSERT_EQ(actual, expected) << "waited " << (timeout) << " ms for: " #actual;   \
    } while (false)
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 30'000)
