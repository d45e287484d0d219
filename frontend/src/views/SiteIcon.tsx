import { Bookmark, Clock, Globe, Lock } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import { desktopMode } from "../controller/connection";
import { faviconRoute } from "../logic/url";

const FALLBACKS = { globe: Globe, bookmark: Bookmark, clock: Clock, lock: Lock };

interface Props {
  /** The page's own icon, when it has one. */
  favicon?: string;
  /** The address whose cached icon the controller may serve. */
  url?: string;
  fallback?: keyof typeof FALLBACKS;
  size?: number;
  class?: string;
}

/** A site's icon, falling back to a line drawing when there is none or it fails to load. */
export function SiteIcon({ favicon, url, fallback = "globe", size = 16, class: className }: Props) {
  const source = favicon || (desktopMode && url ? faviconRoute(url) : undefined);
  const [failed, setFailed] = useState(false);
  // biome-ignore lint/correctness/useExhaustiveDependencies: a new source gets a new try
  useEffect(() => setFailed(false), [source]);
  if (source && !failed) {
    return (
      <img
        class={`site-icon ${className ?? ""}`}
        src={source}
        width={size}
        height={size}
        alt=""
        onError={() => setFailed(true)}
      />
    );
  }
  const Fallback = FALLBACKS[fallback];
  return <Fallback size={size} class={`site-icon fallback ${className ?? ""}`} aria-hidden="true" />;
}
