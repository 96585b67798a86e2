// The cookies of an exchange that carries its own Cookie line under a cookie store, against
// plain libcurl: the same answers setting the same cookies must leave the stack sending, after
// its own cookies, what libcurl's engine alone sends next.
#include "platform/posix/curl_cookies.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_stack.h"
#include "tests/servers/loopback_servers.h"

namespace xlpush::http {
namespace {

using testing::LoopbackServers;

// A request of a scenario and the Set-Cookie values its answer carries.
struct Step {
  std::string url;  // "{http}", "{https}": the loopback servers; any other host: by proxy
  std::vector<std::string> setCookies;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> then;  // the requests whose Cookie lines are compared
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;)
    text.replace(at, from.size(), to);
  return text;
}

// What a request of a scenario needs: its URL, the proxy (the plain server, which answers
// absolute-form requests for any host) and the listener that records it.
struct Target {
  std::string url, proxy, listener;
};

Target TargetOf(const LoopbackServers& s, const std::string& url) {
  if (url.find("{https}") != std::string::npos) {
    return {Replaced(url, "{https}", std::to_string(s.httpsPort)), "", "https"};
  }
  const std::string plain = Replaced(url, "{http}", std::to_string(s.httpPort));
  return {
      plain,
      plain.find("127.0.0.1") == std::string::npos ? "127.0.0.1:" + std::to_string(s.httpPort) : "",
      "http"};
}

void ScriptAnswer(LoopbackServers& s, const std::vector<std::string>& setCookies) {
  std::string headers;
  for (const std::string& value : setCookies) {
    headers += std::string(headers.empty() ? "" : ", ") + "[\"Set-Cookie\", \"" + value + "\"]";
  }
  s.Script(R"({"default": {"body": "ok", "headers": [)" + headers + "]}}");
}

// The value of the Cookie line of a recorded request; "-" without one, "--" with more than one.
std::string CookieValueOf(const std::string& raw) {
  const std::size_t at = raw.find("\r\nCookie: ");
  if (at == std::string::npos) return "-";
  if (raw.find("\r\nCookie: ", at + 1) != std::string::npos) return "--";
  const std::size_t from = at + 10;
  return raw.substr(from, raw.find("\r\n", from) - from);
}

std::string BuildItems(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "; ") + item;
  return out;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The Cookie values plain libcurl sends for the `then` requests (one handle, its own store).
std::vector<std::string> ByPlainLibcurl(LoopbackServers& s, const Scenario& scenario) {
  std::vector<std::string> sent;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  auto request = [&](const std::string& url, const std::vector<std::string>& setCookies) {
    const Target t = TargetOf(s, url);
    ScriptAnswer(s, setCookies);
    curl_easy_setopt(curl, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, t.proxy.c_str());
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK) << t.url;
    return CookieValueOf(s.Last(t.listener));
  };
  for (const Step& step : scenario.steps) request(step.url, step.setCookies);
  for (const std::string& url : scenario.then) {
    // Our own cookie goes first and wins over the store's of its name.
    std::vector<std::string> items{"own=1"};
    const std::string value = request(url, {});
    if (value != "-") {
      for (std::size_t from = 0; from <= value.size();) {
        std::size_t end = value.find("; ", from);
        if (end == std::string::npos) end = value.size();
        const std::string item = value.substr(from, end - from);
        if (item.substr(0, 4) != "own=") items.push_back(item);
        from = end + 2;
      }
    }
    sent.push_back(BuildItems(items));
  }
  curl_easy_cleanup(curl);
  return sent;
}

// The Cookie values the stack sends for the `then` requests, every request carrying "own=1" on
// one Connection's store.
std::vector<std::string> ByTheStack(LoopbackServers& s, const Scenario& scenario) {
  std::vector<std::string> sent;
  Connection connection;
  auto request = [&](const std::string& url, const std::vector<std::string>& setCookies) {
    const Target t = TargetOf(s, url);
    ScriptAnswer(s, setCookies);
    Exchange x;
    x.url = t.url;
    x.proxy = t.proxy;
    x.headerLines = {"Cookie: own=1"};
    x.cookies = CookieStore::kConnection;
    const Response r = connection.Perform(x);
    EXPECT_EQ(r.failed, Stage::kNone) << t.url << ": " << r.error;
    return CookieValueOf(s.Last(t.listener));
  };
  for (const Step& step : scenario.steps) request(step.url, step.setCookies);
  for (const std::string& url : scenario.then) sent.push_back(request(url, {}));
  return sent;
}

std::vector<std::string> Many(const std::string& prefix, int count, const std::string& rest = "") {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) values.push_back(prefix + std::to_string(i) + "=v" + rest);
  return values;
}

TEST(CurlCookies, AnExchangesOwnCookiesThenTheStoresAsPlainLibcurlSendsThem) {
  auto& s = LoopbackServers::Get();
  const std::string www = "http://www.example.com";
  const std::string local = "http://localhost:{http}";
  const std::string ip = "http://127.0.0.1:{http}";
  const std::string tls = "https://127.0.0.1:{https}";
  const std::string past = "Expires=Thu, 01 Jan 1970 00:00:10 GMT";
  const std::string big(5000, 'b');
  const Scenario scenarios[] = {
      {"a public suffix as Domain sets nothing",
       {{"http://bank.co.uk/", {"a=1; Domain=co.uk"}}},
       {"http://bank.co.uk/", "http://other.co.uk/"}},
      {"a Domain reaches its subdomains",
       {{www + "/", {"d=1; Domain=example.com"}}},
       {"http://example.com/", "http://x.example.com/", www + "/"}},
      {"a cookie without Domain goes to its host alone",
       {{www + "/", {"h=1"}}},
       {www + "/", "http://a.www.example.com/", "http://example.com/"}},
      {"a host-only and a domain cookie of one name are two cookies",
       {{www + "/", {"n=host", "n=dom; Domain=example.com"}}},
       {www + "/", "http://x.example.com/"}},
      {"a host-only and a domain cookie of one name from one host",
       {{"http://example.com/", {"n=host", "n=dom; Domain=example.com"}}},
       {"http://example.com/", "http://x.example.com/"}},
      {"a Domain the host is not in sets nothing",
       {{www + "/", {"o=1; Domain=other.com", "p=1; Domain=ww.example.com"}}},
       {"http://other.com/", www + "/"}},
      {"Domain and host in any letter case, with a leading dot",
       {{"http://WWW.Example.COM/", {"c=1; Domain=.EXAMPLE.com"}}},
       {"http://sub.example.com/", www + "/"}},
      {"the local host takes Secure over http", {{local + "/", {"s=1; Secure"}}}, {local + "/"}},
      {"a Secure cookie set over TLS goes over TLS and to the local address",
       {{tls + "/", {"t=1; Secure", "u=1"}}},
       {tls + "/x", ip + "/"}},
      {"__Secure- needs Secure",
       {{local + "/", {"__Secure-a=1", "__Secure-b=1; Secure"}}},
       {local + "/"}},
      {"__Host- needs Secure, Path=/ and no Domain",
       {{local + "/x/y",
         {"__Host-d=1; Secure; Path=/; Domain=localhost", "__Host-e=1; Secure; Path=/x",
          "__Host-f=1; Secure; Path=/", "__Host-g=1; Path=/"}}},
       {local + "/x/z"}},
      {"prefixed cookies over TLS",
       {{tls + "/", {"__Host-h=1; Secure; Path=/", "__Secure-i=1; Secure"}}},
       {tls + "/"}},
      {"a prefix in another letter case",
       {{local + "/", {"__SECURE-j=1", "__host-k=1; Path=/"}}},
       {local + "/"}},
      {"Max-Age=0 removes", {{www + "/", {"m=1"}}, {www + "/", {"m=2; Max-Age=0"}}}, {www + "/"}},
      {"a negative Max-Age removes",
       {{www + "/", {"m=1"}}, {www + "/", {"m=2; Max-Age=-5"}}},
       {www + "/"}},
      {"a Max-Age that is no number",
       {{www + "/", {"m=1; Max-Age=abc", "q=1; Max-Age=1x"}}},
       {www + "/"}},
      {"Max-Age wins over Expires", {{www + "/", {"k=1; " + past + "; Max-Age=60"}}}, {www + "/"}},
      {"an Expires in the past removes",
       {{www + "/", {"e=1"}}, {www + "/", {"e=; " + past}}},
       {www + "/"}},
      {"default path, a path matches at a slash, longer paths first",
       {{www + "/dir/page", {"p=1", "q=1; Path=/d", "r=1; Path=/", "s=1; Path=/dir/"}}},
       {www + "/dir/x", www + "/dirx", www + "/d/y", www + "/"}},
      {"a cookie set again keeps its place, names in any letter case are others",
       {{www + "/", {"a=1", "b=1", "Case=1"}}, {www + "/", {"a=2", "case=2"}}},
       {www + "/"}},
      {"the store's cookie of our own name is not sent",
       {{www + "/", {"own=9", "x=1"}}},
       {www + "/"}},
      {"more cookies in one answer than the engine takes",
       {{www + "/", Many("c", 60)}},
       {www + "/"}},
      {"more cookies than the engine sends",
       {{www + "/", Many("a", 50)},
        {www + "/", Many("b", 50)},
        {www + "/", Many("c", 50)},
        {www + "/", Many("d", 50)}},
       {www + "/"}},
      // The engine stops adding cookies some 8 KB into the request head; the bytes before its
      // Cookie line are not the same in its request as in ours, so the values are sized to put
      // that limit in the middle of one.
      {"cookies too large to keep or to send together",
       {{www + "/", {"big=" + big, "n" + std::string(4100, 'n') + "=1", "ok=1"}},
        {www + "/", Many("l", 20, std::string(700, 'v'))}},
       {www + "/"}},
      {"an address host with itself as Domain",
       {{ip + "/", {"i=1; Domain=127.0.0.1"}}},
       {ip + "/"}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    const std::vector<std::string> expected = ByPlainLibcurl(s, scenario);
    EXPECT_EQ(ByTheStack(s, scenario), expected);
  }
}

TEST(CurlCookies, OwnCookiesComeFirstAndKeepTheirNames) {
  EXPECT_EQ(curl_cookies::MergedValue("a=1; z=0", {"r=1", "a=7"}), "a=1; z=0; r=1");
  EXPECT_EQ(curl_cookies::MergedValue("a=1;", {"r=1"}), "a=1; r=1");
  EXPECT_EQ(curl_cookies::MergedValue("a=1", {}), "a=1");
  EXPECT_EQ(curl_cookies::MergedValue("", {"r=1", "s=2"}), "r=1; s=2");
}

}  // namespace
}  // namespace xlpush::http
