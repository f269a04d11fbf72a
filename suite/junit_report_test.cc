// The JUnit XML, read back with a real XML parser: structure, counts, and texts that survive
// escaping.

#include "suite/junit_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/testing/xml_read_back.h"

namespace suite {

namespace {

// Builds an outcome whose name goes unescaped into both paths, so special characters in it also
// reach the failure message. The fixed 1234 ms is what every testcase's time of "1.234" is checked
// against.
CaseOutcome outcome(const std::string& name, CaseVerdict verdict) {
  CaseOutcome o;
  o.suite_case = {"cases/" + name + ".case", name, "cases/" + name + ".expected"};
  o.verdict = verdict;
  o.elapsed_ms = 1234;
  return o;
}

// Five verdicts go in, and the suite's counts follow from them: DIFFERS and NEW make the 2
// failures, COULD_NOT_RUN the 1 error, and RECORDED_CHANGED counts as neither.
TEST(JunitReportTest, ParsesBackWithOneTestcasePerCase) {
  std::vector<CaseOutcome> outcomes;
  outcomes.push_back(outcome("passes", CaseVerdict::PASSED));
  CaseOutcome differs = outcome("a<b>&\"c'", CaseVerdict::DIFFERS);
  // XML forbids a literal ]]> in character data, so this line parses back only if its > is
  // escaped.
  differs.expected = "same\nold ]]> line\n";
  // \x01 and \xff cannot stand in XML and must turn into visible text, while \xc3\xa9 is valid
  // UTF-8 and must come through unchanged.
  differs.transcript = "same\nnew \x01 \xff caf\xc3\xa9 line\n";
  outcomes.push_back(differs);
  CaseOutcome fresh = outcome("fresh", CaseVerdict::NEW);
  fresh.transcript = "t1 select 1;\n";
  outcomes.push_back(fresh);
  CaseOutcome broken = outcome("broken", CaseVerdict::COULD_NOT_RUN);
  // The line feed splits this text: what precedes it becomes the message attribute, and "more"
  // opens the element's text, ahead of the server output.
  broken.problem = "conctest: cases/broken.case:3: unknown keyword 'sesion'\nmore";
  broken.server_output = "server standard error (last lines):\nboom\n";
  outcomes.push_back(broken);
  outcomes.push_back(outcome("recorded", CaseVerdict::RECORDED_CHANGED));

  std::string xml = junit_xml(outcomes, 5000);
  XmlElement root;
  common::Status parsed = read_back_xml(xml, root);
  ASSERT_TRUE(parsed.ok()) << parsed.message() << "\n" << xml;
  ASSERT_EQ(root.name, "testsuites");
  ASSERT_EQ(root.children.size(), 1u);
  const XmlElement& suite = root.children[0];
  EXPECT_EQ(suite.name, "testsuite");
  EXPECT_EQ(suite.attributes.at("tests"), "5");
  EXPECT_EQ(suite.attributes.at("failures"), "2");
  EXPECT_EQ(suite.attributes.at("errors"), "1");
  EXPECT_EQ(suite.attributes.at("time"), "5.000");
  ASSERT_EQ(suite.children.size(), 5u);

  std::vector<std::string> names;
  for (const XmlElement& testcase : suite.children) {
    EXPECT_EQ(testcase.name, "testcase");
    EXPECT_EQ(testcase.attributes.at("time"), "1.234");
    names.push_back(testcase.attributes.at("name"));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"passes", "a<b>&\"c'", "fresh", "broken", "recorded"}));
  EXPECT_TRUE(suite.children[0].children.empty());
  EXPECT_TRUE(suite.children[4].children.empty());

  ASSERT_EQ(suite.children[1].children.size(), 1u);
  const XmlElement& failure = suite.children[1].children[0];
  EXPECT_EQ(failure.name, "failure");
  EXPECT_EQ(failure.attributes.at("message"), "transcript differs from cases/a<b>&\"c'.expected");
  // The parser gives back \x01 as four visible characters, not as the byte: that replacement is
  // one-way, unlike entity references.
  EXPECT_NE(failure.text.find("-old ]]> line\n+new \\x01 \\xFF caf\xc3\xa9 line\n"),
            std::string::npos)
      << failure.text;

  ASSERT_EQ(suite.children[2].children.size(), 1u);
  EXPECT_EQ(suite.children[2].children[0].name, "failure");
  EXPECT_EQ(suite.children[2].children[0].text, "t1 select 1;\n");

  ASSERT_EQ(suite.children[3].children.size(), 1u);
  const XmlElement& broken_error = suite.children[3].children[0];
  EXPECT_EQ(broken_error.name, "error");
  EXPECT_EQ(broken_error.attributes.at("message"),
            "conctest: cases/broken.case:3: unknown keyword 'sesion'");
  EXPECT_NE(broken_error.text.find("more\nserver standard error (last lines):\nboom\n"),
            std::string::npos);

  // In the file itself the texts are element content that keeps its line breaks.
  EXPECT_NE(xml.find(">--- cases/a&lt;b&gt;&amp;\"c'.expected\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\n-old ]]&gt; line\n+new \\x01"), std::string::npos) << xml;
  // A line feed is written as &#10; only in an attribute value, so finding none shows that the
  // diff went out as content and that no message holds a line break.
  EXPECT_EQ(xml.find("&#10;"), std::string::npos) << xml;
}

TEST(XmlEscapeTest, ElementContentKeepsTabsLineFeedsAndQuotes) {
  // Carriage return is escaped even in content, because an XML parser turns a bare one into a line
  // feed.
  EXPECT_EQ(xml_escape("a\tb\nc\r\"d'<&>", XmlPlace::CONTENT), "a\tb\nc&#13;\"d'&lt;&amp;&gt;");
  EXPECT_EQ(xml_escape(std::string("\0\xff", 2), XmlPlace::CONTENT), "\\x00\\xFF");
}

TEST(XmlEscapeTest, KeepsWhatXmlCarriesAndShowsTheRest) {
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(xml_escape("\t\n\r"), "&#9;&#10;&#13;");
  // The explicit length keeps the leading NUL in the string. \x7f stays as it is, since XML 1.0
  // allows it.
  EXPECT_EQ(xml_escape(std::string("\0\x1f\x7f", 3)), "\\x00\\x1F\x7f");
  EXPECT_EQ(xml_escape("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
            "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  // Overlong, surrogate, cut short, beyond U+10FFFF, and the two non-characters XML forbids.
  EXPECT_EQ(xml_escape("\xc0\xaf"), "\\xC0\\xAF");
  // These bytes would encode U+D800, the first surrogate.
  EXPECT_EQ(xml_escape("\xed\xa0\x80"), "\\xED\\xA0\\x80");
  EXPECT_EQ(xml_escape("\xe2\x82"), "\\xE2\\x82");
  // This would be U+110000, one past the last code point.
  EXPECT_EQ(xml_escape("\xf4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80");
  // Both sequences are well-formed UTF-8, so checking the encoding alone would let them through.
  EXPECT_EQ(xml_escape("\xef\xbf\xbe\xef\xbf\xbf"), "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF");
}

}  // namespace

}  // namespace suite
