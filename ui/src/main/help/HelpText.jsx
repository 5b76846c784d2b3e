// @ts-check
// A help text built as nodes from its small markup.
import { blocksOf } from './help-blocks.js';

/** @param {{spans: import('./help-blocks.js').Span[]}} props */
function Spans({ spans }) {
  return spans.map((span, i) => (span.bold ? <strong key={i}>{span.text}</strong> : span.text));
}

/** @param {{content: string}} props */
export function HelpText({ content }) {
  return blocksOf(content).map((block, i) =>
    block.kind === 'list' ? (
      <ul key={i}>
        {block.items.map((item, j) => (
          <li key={j}>
            <Spans spans={item} />
          </li>
        ))}
      </ul>
    ) : (
      <p key={i}>
        <Spans spans={block.spans} />
      </p>
    ),
  );
}
