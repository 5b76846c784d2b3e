// @ts-check
// A labelled form field with its hint and its problem below it.
import { useId } from 'preact/hooks';

/**
 * @param {{label: string, hint?: string | null, problem?: string | null, children: (id: string, describedBy: string | undefined) => any}} props
 */
export function Field({ label, hint = null, problem = null, children }) {
  const id = useId();
  const describedBy = problem ? `${id}-problem` : hint ? `${id}-hint` : undefined;
  return (
    <div class={problem ? 'field has-problem' : 'field'}>
      <label for={id}>{label}</label>
      {children(id, describedBy)}
      {problem ? (
        <p class="field-problem" id={`${id}-problem`} role="alert">
          {problem}
        </p>
      ) : (
        hint && (
          <p class="field-hint" id={`${id}-hint`}>
            {hint}
          </p>
        )
      )}
    </div>
  );
}
