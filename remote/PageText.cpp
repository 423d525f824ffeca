// SPDX-License-Identifier: MIT
#include "remote/PageText.h"

#include "platform/ResourceText.h"

namespace {

// The digests of every block between open and close tags, as CSP sources.
std::string BlockHashes(std::string_view page, std::string_view open, std::string_view close) {
    std::string sources;
    for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
        // The search for '>' steps over attributes on the open tag: of "<script defer>x</script>"
        // just "x" is hashed.
        const std::size_t start = page.find('>', at);
        const std::size_t end = start == std::string_view::npos ? start : page.find(close, start);
        // An open tag without its '>' or its close tag ends the search; the sources found before
        // it are still returned.
        if (end == std::string_view::npos)
            break;
        sources += " 'sha256-" + Sha256Base64(page.substr(start + 1, end - start - 1)) + '\'';
        at = end;
    }
    return sources;
}

} // namespace

std::string RemotePage() {
    return ResourceText(":/remote/page.html");
}

std::string PageSecurityPolicy(std::string_view page) {
    // Each source brings its own leading space, so a page with no script gives "script-src;", a
    // list that allows none.
    return "default-src 'none'; script-src" + BlockHashes(page, "<script", "</script>") + "; style-src" +
           BlockHashes(page, "<style", "</style>") +
           "; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
           "'none'";
}
