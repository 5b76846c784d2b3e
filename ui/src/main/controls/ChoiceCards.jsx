// @ts-check
// Two or more exclusive choices shown as cards with a title and a description.

/**
 * @template {string | boolean} V
 * @param {{name: string, field: string, value: V, choices: Array<{value: V, title: string, description: string}>,
 *   onChoose: (value: V) => void}} props
 */
export function ChoiceCards({ name, field, value, choices, onChoose }) {
  return (
    <div class="choice-cards two">
      {choices.map((choice) => (
        <label key={String(choice.value)} class={choice.value === value ? 'choice-card selected' : 'choice-card'}>
          <input
            type="radio"
            name={name}
            data-field={field}
            value={String(choice.value)}
            checked={choice.value === value}
            onChange={() => onChoose(choice.value)}
          />
          <span class="choice-title">{choice.title}</span>
          <span class="choice-desc">{choice.description}</span>
        </label>
      ))}
    </div>
  );
}
