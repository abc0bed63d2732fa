#include "engine/mcskin.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/https.h"
#include "platform/paths.h"
#include "util/base64.h"
#include "util/json_read.h"
#include "util/text.h"

namespace pelterra {
namespace {

using Doc = nlohmann::ordered_json;  // document order: a later duplicate key wins

constexpr const char* kInvalidName = "enter a valid Minecraft username";
constexpr const char* kUnreachable = "could not reach the Mojang servers \xe2\x80\x94 check your internet connection";
constexpr const char* kDefaultSkin = "this player uses the default skin";
constexpr std::size_t kMaxNameBytes = 16;

// What the lookup reads from the services' replies; every other key is ignored.
struct NameRecord {
  std::string id;
  std::string name;
};
struct ProfileProperty {
  std::string name;
  std::string value;
};
struct ProfileRecord {
  std::vector<ProfileProperty> properties;
};
struct TexturesRecord {
  std::string skinUrl;    // textures.SKIN.url
  std::string skinModel;  // textures.SKIN.metadata.model
};

// Fills records from JSON the way a field-by-field decoder does: keys match
// without regard to letter case, a key present overwrites its field, null
// leaves it alone, and a value of the wrong type leaves it alone too and is
// remembered as the decoding error (the first one only).
class Filler {
 public:
  const std::optional<std::string>& error() const { return error_; }

  void text(const std::string& path, const Doc& v, std::string& field) {
    if (v.is_string()) field = v.get<std::string>();
    else if (!v.is_null()) mismatch(path, "string", v);
  }

  // Calls each(lowered key, value) for the members of an object value.
  template <class Each>
  void object(const std::string& path, const Doc& v, Each each) {
    if (v.is_null()) return;
    if (!v.is_object()) return mismatch(path, "object", v);
    for (auto it = v.begin(); it != v.end(); ++it) each(asciiLower(it.key()), it.key(), it.value());
  }

  void name(const Doc& doc, NameRecord& rec) {
    object("", doc, [&](const std::string& key, const std::string& raw, const Doc& v) {
      if (key == "id") text(raw, v, rec.id);
      else if (key == "name") text(raw, v, rec.name);
    });
  }

  void profile(const Doc& doc, ProfileRecord& rec) {
    object("", doc, [&](const std::string& key, const std::string& raw, const Doc& v) {
      if (key != "properties") return;
      if (v.is_null()) {
        rec.properties.clear();
        return;
      }
      if (!v.is_array()) return mismatch(raw, "array", v);
      std::vector<ProfileProperty> list;
      for (const Doc& e : v) {
        ProfileProperty p;
        object(raw, e, [&](const std::string& k, const std::string& r, const Doc& pv) {
          if (k == "name") text(raw + "." + r, pv, p.name);
          else if (k == "value") text(raw + "." + r, pv, p.value);
        });
        list.push_back(std::move(p));
      }
      rec.properties = std::move(list);
    });
  }

  void textures(const Doc& doc, TexturesRecord& rec) {
    object("", doc, [&](const std::string& key, const std::string& raw, const Doc& v) {
      if (key != "textures") return;
      object(raw, v, [&](const std::string& k, const std::string& r, const Doc& skin) {
        if (k != "skin") return;
        std::string at = raw + "." + r;
        object(at, skin, [&](const std::string& k2, const std::string& r2, const Doc& sv) {
          if (k2 == "url") {
            text(at + "." + r2, sv, rec.skinUrl);
          } else if (k2 == "metadata") {
            std::string meta = at + "." + r2;
            object(meta, sv, [&](const std::string& k3, const std::string& r3, const Doc& mv) {
              if (k3 == "model") text(meta + "." + r3, mv, rec.skinModel);
            });
          }
        });
      });
    });
  }

 private:
  void mismatch(const std::string& path, const char* expected, const Doc& v) {
    if (error_) return;
    if (path.empty()) error_ = std::string("cannot read the reply from a JSON ") + v.type_name();
    else error_ = "cannot read " + quote(path) + ": expected " + expected + ", got " + v.type_name();
  }

  std::optional<std::string> error_;
};

Result<Doc> parseJson(std::string_view body) {
  if (trimSpace(body).empty()) return fail("unexpected end of JSON input");
  return readOrderedJson(body, "the reply");
}

// The standard reason phrases (RFC 9110 and the IANA status code registry).
std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string statusText(int status) {
  std::string_view phrase = reasonPhrase(status);
  return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(phrase);
}

std::string withoutTrailingSlash(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// One JSON fetch of the lookup: the status decides before the body does.
template <class Fill>
Status fetchJson(platform::HttpsClient& client, const std::string& address, std::string_view user, Fill fill) {
  platform::HttpsResult r = client.get(address);
  int status = 0;
  if (r) {
    status = r->status;
  } else if (r.error().kind == platform::HttpsError::Kind::NoReply) {
    return fail(kUnreachable);
  } else {
    // The headers came but the body broke off: only a 200 needed the body.
    status = r.error().status;
    if (status == 200) return fail(r.error().text);
  }
  if (status == 204 || status == 404) return fail("player " + quote(user) + " was not found");
  if (status != 200) return fail("Mojang returned " + statusText(status));
  Result<Doc> doc = parseJson(r->body);
  if (!doc) return std::unexpected(doc.error());
  Filler filler;
  fill(filler, *doc);
  if (filler.error()) return fail(*filler.error());
  return {};
}

// The image address as fetched: a plain "http://" address becomes "https://".
std::string secureImageAddress(std::string url) {
  if (url.size() >= 7 && asciiLower(std::string_view(url).substr(0, 7)) == "http://") url.replace(0, 7, "https://");
  return url;
}

// Length of the Unicode white space character that starts `s` (UTF-8), or 0.
std::size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (s.size() >= 2 && c == 0xc2 && (s[1] == '\x85' || s[1] == '\xa0')) return 2;
  if (s.size() >= 3) {
    unsigned char b = static_cast<unsigned char>(s[1]), d = static_cast<unsigned char>(s[2]);
    if (c == 0xe1 && b == 0x9a && d == 0x80) return 3;  // U+1680
    if (c == 0xe2 && b == 0x80 && ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf)) return 3;
    if (c == 0xe2 && b == 0x81 && d == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && b == 0x80 && d == 0x80) return 3;  // U+3000
  }
  return 0;
}

std::size_t trailingSpace(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (leadingSpace(s.substr(s.size() - n)) == n) return n;
  return 0;
}

}  // namespace

std::string_view trimUserName(std::string_view s) {
  for (std::size_t n; (n = leadingSpace(s)) > 0;) s.remove_prefix(n);
  for (std::size_t n; (n = trailingSpace(s)) > 0;) s.remove_suffix(n);
  return s;
}

SkinServices skinServicesFromEnv() {
  SkinServices s;
  auto setting = [](const char* var, std::string& field) {
    if (std::string v = platform::environment(var); !v.empty()) field = std::move(v);
  };
  setting("PELTERRA_ACCOUNT_API", s.accountApi);
  setting("PELTERRA_SESSION_API", s.sessionApi);
  setting("PELTERRA_TEXTURE_HOST", s.textureHost);
  return s;
}

nlohmann::ordered_json toJson(const McSkin& skin) {
  nlohmann::ordered_json j;
  j["name"] = skin.name;
  j["slim"] = skin.slim;
  j["data"] = skin.data;
  return j;
}

Result<McSkin> fetchMojangSkin(std::string_view name, const SkinServices& services) {
  if (name.empty() || name.size() > kMaxNameBytes) return fail(kInvalidName);

  // One client for the whole lookup; each request gets the full limit.
  std::unique_ptr<platform::HttpsClient> client = platform::newHttpsClient({.timeLimit = services.timeLimit});

  NameRecord who;
  Status st =
      fetchJson(*client, withoutTrailingSlash(services.accountApi) + "/users/profiles/minecraft/" + urlEscape(name),
                name, [&](Filler& f, const Doc& d) { f.name(d, who); });
  if (!st) return std::unexpected(st.error());

  ProfileRecord profile;
  st = fetchJson(*client, withoutTrailingSlash(services.sessionApi) + "/session/minecraft/profile/" + urlEscape(who.id),
                 name, [&](Filler& f, const Doc& d) { f.profile(d, profile); });
  if (!st) return std::unexpected(st.error());

  // A later "textures" property fills the record again over an earlier one;
  // a property that does not decode is passed over.
  TexturesRecord textures;
  for (const ProfileProperty& p : profile.properties) {
    if (p.name != "textures") continue;
    Result<std::string> decoded = base64Decode(p.value);
    if (!decoded) continue;
    Result<Doc> doc = parseJson(*decoded);
    if (!doc) continue;
    Filler filler;
    filler.textures(*doc, textures);
  }
  if (textures.skinUrl.empty()) return fail(kDefaultSkin);

  // The status of the image reply is not looked at: whatever body comes is
  // the image.
  platform::HttpsResult image = client->get(secureImageAddress(textures.skinUrl));
  if (!image) {
    if (image.error().kind == platform::HttpsError::Kind::NoReply)
      return fail("could not download the skin image from " + services.textureHost);
    return fail(image.error().text);
  }
  return McSkin{who.name, textures.skinModel == "slim", "data:image/png;base64," + base64Encode(image->body)};
}

Result<ApiValue> apiMcSkin(App&, const HttpRequest& req, HttpReply&) {
  std::string user = req.param("user");
  Result<McSkin> skin = fetchMojangSkin(trimUserName(user), skinServicesFromEnv());
  if (!skin) return std::unexpected(skin.error());
  return toJson(*skin);
}

}  // namespace pelterra
