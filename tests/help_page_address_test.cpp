// Where the program looks for its installed help page, and the file://
// address it hands the browser: blanks, '%', '#', '?', quotes and non-ASCII
// bytes must reach the opener as the one address they are part of.
#include "help_page.h"

#include <gtest/gtest.h>

#include <string>

namespace textio {
namespace {

struct UrlCase {
    const char* path;
    PathStyle style;
    const char* url;
};

TEST(HelpPageAddress, PathsBecomeFileUrlsWithEveryOtherBytePercentEncoded) {
    const UrlCase cases[] = {
        {"/usr/share/doc/qlx102/ajuda.html", PathStyle::posix,
         "file:///usr/share/doc/qlx102/ajuda.html"},
        {"/tmp/a b/ajuda.html", PathStyle::posix, "file:///tmp/a%20b/ajuda.html"},
        {"/x/& % ^ # ? ' \"/p", PathStyle::posix,
         "file:///x/%26%20%25%20%5E%20%23%20%3F%20%27%20%22/p"},
        {"/obra/Jos\xc3\xa9 \xe2\x82\xac/p", PathStyle::posix,
         "file:///obra/Jos%C3%A9%20%E2%82%AC/p"},
        // A byte that is no UTF-8 is still one byte of the name.
        {"/latin1/\xe9/p", PathStyle::posix, "file:///latin1/%E9/p"},
        {"/a:b+c;d=e,f@g!h$i(j)k*l", PathStyle::posix,
         "file:///a%3Ab%2Bc%3Bd%3De%2Cf%40g%21h%24i%28j%29k%2Al"},
        {"/tab\there/new\nline", PathStyle::posix, "file:///tab%09here/new%0Aline"},
        {"/A-Z_a.z~09/", PathStyle::posix, "file:///A-Z_a.z~09/"},
        // A backslash is part of a POSIX name, a separator on Windows.
        {"/a\\b", PathStyle::posix, "file:///a%5Cb"},
        {"C:\\Program Files\\qlx102\\ajuda.html", PathStyle::windows,
         "file:///C:/Program%20Files/qlx102/ajuda.html"},
        {"D:/mixed\\seps/ajuda.html", PathStyle::windows, "file:///D:/mixed/seps/ajuda.html"},
        {"C:\\100% & ^ #?\\ajuda.html", PathStyle::windows,
         "file:///C:/100%25%20%26%20%5E%20%23%3F/ajuda.html"},
        {"\\\\server\\share\\q\\ajuda.html", PathStyle::windows,
         "file://server/share/q/ajuda.html"},
        {"\\\\?\\C:\\x\\ajuda.html", PathStyle::windows, "file:///C:/x/ajuda.html"},
        {"\\\\?\\UNC\\server\\share\\ajuda.html", PathStyle::windows,
         "file://server/share/ajuda.html"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(file_url(c.path, c.style), c.url) << c.path;
}

struct PageCase {
    const char* program;
    PathStyle style;
    const char* page;
};

TEST(HelpPageAddress, ThePageLiesBesideTheInstalledProgram) {
    const PageCase cases[] = {
        {"/usr/bin/qlx102", PathStyle::posix, "/usr/share/doc/qlx102/ajuda.html"},
        {"/usr/local/bin/qlx102", PathStyle::posix, "/usr/local/share/doc/qlx102/ajuda.html"},
        {"/home/m/qlx/build/default/bin/qlx102", PathStyle::posix,
         "/home/m/qlx/build/default/share/doc/qlx102/ajuda.html"},
        {"/opt/a b/bin/qlx102", PathStyle::posix, "/opt/a b/share/doc/qlx102/ajuda.html"},
        {"/qlx102", PathStyle::posix, "/share/doc/qlx102/ajuda.html"},
        {"/bin/qlx102", PathStyle::posix, "/share/doc/qlx102/ajuda.html"},
        {"C:\\qlx\\qlx102.exe", PathStyle::windows, "C:\\qlx\\ajuda.html"},
        {"C:/qlx/qlx102.exe", PathStyle::windows, "C:/qlx/ajuda.html"},
        {"C:\\qlx102.exe", PathStyle::windows, "C:\\ajuda.html"},
        {"\\\\srv\\share\\qlx102.exe", PathStyle::windows, "\\\\srv\\share\\ajuda.html"},
        {"\\\\?\\C:\\q\\qlx102.exe", PathStyle::windows, "C:\\q\\ajuda.html"},
        // Not from the system, or not absolute: no page, whatever the working folder.
        {"", PathStyle::posix, ""},
        {"qlx102", PathStyle::posix, ""},
        {"bin/qlx102", PathStyle::posix, ""},
        {"", PathStyle::windows, ""},
        {"qlx102.exe", PathStyle::windows, ""},
        {"C:qlx102.exe", PathStyle::windows, ""},
        {"/qlx/qlx102.exe", PathStyle::windows, ""},
    };
    for (const PageCase& c : cases)
        EXPECT_EQ(installed_help_page({c.program, c.style}), c.page) << c.program;
}

}  // namespace
}  // namespace textio
