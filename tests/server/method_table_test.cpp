// The server's methods are the wire's table: every handler under a name of the table with the
// table's argument kinds, none of the table left without one.
#include "rpc/MethodRegistry.h"
#include "wire/Methods.h"
#include <gtest/gtest.h>

using namespace qpx;

namespace {

// Answers null and reads nothing of its context. The tests below compare names and kinds and call
// no handler, so one function can serve every registration.
rpc::Result nothing(rpc::CallContext &)
{
    return rpc::Result::null();
}

QVector<rpc::ArgKind> tableKinds(const wire::Method &m)
{
    return QVector<rpc::ArgKind>(m.kinds, m.kinds + m.argCount);
}

TEST(MethodTable, TheServerRegistersExactlyTheTable)
{
    rpc::MethodRegistry registry;
    ASSERT_NO_THROW(rpc::registerAllMethods(registry));
    // The equal count covers what the loop cannot: the loop proves that each name of the table is
    // registered, while a handler beyond the table shows only here.
    EXPECT_EQ(registry.names().size(), wire::methodCount());
    for (auto it = wire::methodsBegin(); it != wire::methodsEnd(); ++it) {
        const wire::Method &m = **it;
        const rpc::MethodInfo *info = registry.find(QLatin1String(m.name));
        ASSERT_NE(info, nullptr) << m.name;
        EXPECT_EQ(info->name, QLatin1String(m.name));
        EXPECT_EQ(info->kinds, tableKinds(m)) << m.name;
        // Login alone is expected without a session, since it is called before there is one. The
        // string_view makes this a comparison of characters, not of pointers.
        EXPECT_EQ(info->needsSession, m.name != std::string_view("Login")) << m.name;
    }
}

TEST(MethodTable, ARegistryThatDepartsFromTheTableFailsItsCheck)
{
    using K = rpc::ArgKind;
    struct Case {
        const char *what;
        std::function<void(rpc::MethodRegistry &)> change;
        const char *fault;
    };
    const Case cases[] = {
        {"a name the table lacks", [](rpc::MethodRegistry &r) { r.add(QStringLiteral("GetBemX"), {K::Str}, nothing); },
         "GetBemX: not in"},
        {"a name spelt in another case", [](rpc::MethodRegistry &r) { r.add(QStringLiteral("getbem"), {}, nothing); },
         "getbem: not in"},
        {"other kinds than the table's",
         [](rpc::MethodRegistry &r) {
             // GetBem takes 12 arguments in the table, so two strings differ in number as well as
             // in kinds.
             r.add(QStringLiteral("GetBem"), {K::Str, K::Str}, nothing);
         },
         "GetBem: argument kinds differ"},
        {"a method of the table left out", [](rpc::MethodRegistry &) {}, "GetBem: in the wire's table but not"},
    };
    // Each case starts from the table without GetBem, so a case can add it wrongly or leave it
    // out. The first two cases lack it as well, which is why the fault is searched for inside the
    // message and not compared with the whole of it.
    for (const Case &c : cases) {
        rpc::MethodRegistry registry;
        for (auto it = wire::methodsBegin(); it != wire::methodsEnd(); ++it)
            if (*it != &wire::method::GetBem)
                registry.add(**it, nothing);
        c.change(registry);
        try {
            registry.requireWireTable();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(MethodTable, NamesAreUniqueInAnyCaseAndFoundInAnyCase)
{
    for (auto a = wire::methodsBegin(); a != wire::methodsEnd(); ++a) {
        EXPECT_EQ(wire::findMethod(QLatin1String((*a)->name).toString().toUpper()), *a) << (*a)->name;
        // Starting at a + 1 compares each pair once and keeps a name from meeting itself.
        for (auto b = a + 1; b != wire::methodsEnd(); ++b)
            EXPECT_NE(QString::fromLatin1((*a)->name).compare(QLatin1String((*b)->name), Qt::CaseInsensitive), 0);
    }
    // One letter away from GetBem: a near name must give null, not the closest entry.
    EXPECT_EQ(wire::findMethod(QStringLiteral("GetBen")), nullptr);
    EXPECT_EQ(wire::method::GetBem.argCount, 12);
    EXPECT_EQ(wire::method::GetFornecedor.argCount, 0);
}

} // namespace
