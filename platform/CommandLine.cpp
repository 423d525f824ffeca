// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

// Feeds a table of options to QCommandLineParser and answers questions about what it parsed. The
// constructor registers the options, Parse runs the parser over the arguments, and the other
// methods read the state it left, so their answers count only after Parse. Names and descriptions
// enter as UTF-8, while arguments and values cross in the local 8-bit encoding. Defining the
// struct here keeps the Qt headers out of the class's own header.
struct CCommandLine::Parser {
    QCommandLineParser parser;
    QString program;
};

CCommandLine::CCommandLine(const char* description, std::span<const CommandLineOption> options)
    : m_parser(std::make_unique<Parser>()) {
    m_parser->parser.setApplicationDescription(QString::fromUtf8(description));
    // "-platform" reads as one unknown option, not as eight unknown letters.
    m_parser->parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const CommandLineOption& option : options) {
        QStringList names;
        if (option.shortName != nullptr)
            names << QString::fromUtf8(option.shortName);
        names << QString::fromUtf8(option.longName);
        QCommandLineOption entry(names, QString::fromUtf8(option.description));
        // A value name is what makes the option expect a value; without one it is a plain switch.
        if (option.valueName != nullptr)
            entry.setValueName(QString::fromUtf8(option.valueName));
        m_parser->parser.addOption(entry);
    }
}

// Defined here because unique_ptr can delete Parser only where that type is complete.
CCommandLine::~CCommandLine() = default;

bool CCommandLine::Parse(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromLocal8Bit(arg.c_str());
    // value(0) yields empty text for an empty list, where indexing would be out of range.
    m_parser->program = list.value(0);
    if (!m_parser->parser.parse(list))
        return false;
    // The toolkit's parser keeps stray words for the caller; this program takes none.
    return m_parser->parser.positionalArguments().isEmpty();
}

std::string CCommandLine::ErrorText() const {
    const QStringList stray = m_parser->parser.positionalArguments();
    // The parser has no error of its own for a stray word, so the text is made here; the parser's
    // own error goes first.
    if (m_parser->parser.errorText().isEmpty() && !stray.isEmpty())
        return "Unexpected argument '" + stray.first().toLocal8Bit().toStdString() + "'.";
    return m_parser->parser.errorText().toLocal8Bit().toStdString();
}

bool CCommandLine::IsSet(const char* longName) const {
    return m_parser->parser.isSet(QString::fromUtf8(longName));
}

std::string CCommandLine::Value(const char* longName) const {
    return m_parser->parser.value(QString::fromUtf8(longName)).toLocal8Bit().toStdString();
}

std::vector<std::string> CCommandLine::Values(const char* longName) const {
    std::vector<std::string> values;
    for (const QString& value : m_parser->parser.values(QString::fromUtf8(longName)))
        values.push_back(value.toLocal8Bit().toStdString());
    return values;
}

std::string CCommandLine::HelpText() const {
    // Without an application object the toolkit's parser writes a stand-in for the program's name.
    constexpr QLatin1StringView kStandIn("<executable_name>");
    QString text = m_parser->parser.helpText();
    const qsizetype at = text.indexOf(kStandIn);
    // Only the first line, the usage line, is changed; the same words further down, say in a
    // description, stay.
    if (at >= 0 && at < text.indexOf(QLatin1Char('\n')))
        text.replace(at, kStandIn.size(), m_parser->program);
    return text.toLocal8Bit().toStdString();
}
