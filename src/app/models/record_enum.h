#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Base of the records' enumerations. A value converts to and from its member enum, so it works in
// switch statements, comparisons and designated initialisers (`.type = ContactType::chat`), and it
// carries its members' names, which are also the stored form of the enumerations stored by name.
//
// Derived classes declare `using enum <Member>;`, inherit the constructor and provide
// `static constexpr std::array<std::pair<Member, const char *>, N> members` in declaration order.
template <typename Derived, typename MemberEnum>
class RecordEnum {
public:
    using Member = MemberEnum;

    constexpr RecordEnum(Member member) : m_member(member) {}
    constexpr operator Member() const { return m_member; }

    // The member's name as written in the code ("foundPerson").
    QString name() const
    {
        for (const auto &[member, name] : Derived::members) {
            if (member == m_member)
                return QString::fromLatin1(name);
        }
        return {};
    }

    // The member with that exact name, or nothing.
    static std::optional<Derived> fromName(QStringView text)
    {
        for (const auto &[member, name] : Derived::members) {
            if (text == QLatin1StringView(name))
                return Derived(member);
        }
        return std::nullopt;
    }

protected:
    // For enumerations stored by number: the member whose numeric value is `value`, else `fallback`.
    static Derived memberWithValue(int value, Member fallback)
    {
        for (const auto &[member, name] : Derived::members) {
            if (static_cast<int>(member) == value)
                return Derived(member);
        }
        return Derived(fallback);
    }

private:
    Member m_member;
};
