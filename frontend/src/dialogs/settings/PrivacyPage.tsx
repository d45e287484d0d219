import { Lock } from "lucide-preact";
import { updateSettings } from "../../controller/api";
import { askNoteText, privacyIntroText } from "../../logic/engineTexts";
import type { PermissionAnswer, State } from "../../state/types";
import { useEngineInfo } from "../../ui/engineInfo";
import { type Option, PageHeading, Row, Section, Select } from "./controls";

const ANSWERS: Option[] = [
  { value: "ask", label: "Ask" },
  { value: "allow", label: "Allow" },
  { value: "deny", label: "Deny" },
];

const DEVICES = [
  { title: "Camera", setting: "camera" },
  { title: "Microphone", setting: "microphone" },
  { title: "Location", setting: "location" },
] as const;

export function PrivacyPage({ state }: { state: State }) {
  const engine = useEngineInfo();
  return (
    <>
      <PageHeading title="For new websites" text={privacyIntroText(engine)} />
      <Section>
        {DEVICES.map(({ title, setting }) => (
          <Row key={setting} title={title}>
            <Select
              label={`${title} — New websites`}
              value={state.settings[setting]}
              options={ANSWERS}
              onChange={(answer) => void updateSettings({ [setting]: answer as PermissionAnswer })}
            />
          </Row>
        ))}
      </Section>
      <p class="settings-note">
        <Lock size={14} aria-hidden="true" />
        {askNoteText(engine)}
      </p>
    </>
  );
}
