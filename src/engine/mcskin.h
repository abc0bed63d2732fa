// The player skin lookup: a Minecraft user name to the skin that player wears
// right now, through Mojang's account, session and texture services.
//
// Thread safety: a lookup touches no shared state; any number run at once.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "util/result.h"

namespace pelterra {

// Where the services live. Base addresses carry their scheme; the texture
// host's name only completes the download error message (the image address
// itself comes from the player's profile).
struct SkinServices {
  std::string accountApi = "https://api.mojang.com";
  std::string sessionApi = "https://sessionserver.mojang.com";
  std::string textureHost = "textures.minecraft.net";
  // Limit of each of the lookup's three requests, from connecting to the
  // last byte of the body.
  std::chrono::milliseconds timeLimit{12000};
};

// The defaults above, overridden by PELTERRA_ACCOUNT_API, PELTERRA_SESSION_API
// and PELTERRA_TEXTURE_HOST where those are set and not empty.
SkinServices skinServicesFromEnv();

// The reply of "/api/mcskin".
struct McSkin {
  std::string name;   // as the account service spells it
  bool slim = false;  // the skin is made for the slim arm model
  std::string data;   // "data:image/png;base64," and the image's bytes
};

nlohmann::ordered_json toJson(const McSkin& skin);

// Looks `name` up (it is used as given: callers trim it) and downloads the
// skin image. Errors carry the text the page shows.
[[nodiscard]] Result<McSkin> fetchMojangSkin(std::string_view name, const SkinServices& services);

// "/api/mcskin": the query parameter `user`, trimmed, looked up with the
// services of skinServicesFromEnv.
Result<ApiValue> apiMcSkin(App& app, const HttpRequest& req, HttpReply& res);

// Removes white space at both ends: ASCII white space and the other
// characters of Unicode's White_Space property (no-break space, the
// typographic spaces, ideographic space and the like), as UTF-8.
std::string_view trimUserName(std::string_view s);

}  // namespace pelterra
