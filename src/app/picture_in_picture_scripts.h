#pragma once

// Scripts that inspect and drive picture-in-picture in a page. Their results arrive as the JSON
// text of the script's value.
namespace pembrel::app {

// Takes the page out of picture-in-picture, or floats its best video: playing ones before paused
// ones, then the largest on screen. A page that refuses is left alone.
inline constexpr char kPictureInPictureToggleScript[] =
    "(() => {"
    " if (document.pictureInPictureElement) {"
    " document.exitPictureInPicture().catch(() => {}); return; }"
    " const videos = [...document.querySelectorAll('video')];"
    " videos.sort((a, b) => (a.paused - b.paused) ||"
    " (b.clientWidth * b.clientHeight - a.clientWidth * a.clientHeight));"
    " if (videos.length) videos[0].requestPictureInPicture().catch(() => {});"
    " })()";

// Whether the "pip" command makes sense for the page.
inline constexpr char kPictureInPictureAvailableScript[] =
    "!!document.pictureInPictureElement||(document.pictureInPictureEnabled&&!!document."
    "querySelector('video'))";

// Whether a video of the page floats right now.
inline constexpr char kFloatingCheckScript[] = "!!document.pictureInPictureElement";

// "floating", "playing" (a video plays in the page) or "stopped", as a JSON string.
inline constexpr char kFloatingStateScript[] =
    "document.pictureInPictureElement ? 'floating' : [...document.querySelectorAll('video')]"
    ".some(video => !video.paused && !video.ended) ? 'playing' : 'stopped'";

}  // namespace pembrel::app
