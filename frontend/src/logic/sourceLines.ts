export interface SourceLine {
  /** 1-based, counted in the whole source, so a filtered line keeps its place. */
  number: number;
  text: string;
}

/**
 * The source's lines that contain the filter (ignoring case); an empty line shows as one space.
 * A final line break ends the last line rather than starting an empty one.
 */
export function sourceLines(source: string, filter: string): SourceLine[] {
  const needle = filter.toLowerCase();
  const lines: SourceLine[] = [];
  const texts = source.split(/\r\n|\r|\n/);
  if (texts.length > 1 && texts[texts.length - 1] === "") texts.pop();
  texts.forEach((text, index) => {
    if (needle && !text.toLowerCase().includes(needle)) return;
    lines.push({ number: index + 1, text: text === "" ? " " : text });
  });
  return lines;
}
