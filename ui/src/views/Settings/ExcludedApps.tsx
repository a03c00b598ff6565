import { ProgramList } from './ProgramList';
import { excludedAppsDetail, excludedAppsPlaceholder } from './settingsModel';

interface ExcludedAppsProps {
  apps: readonly string[];
  platform: string;
  session?: string;
  /** Saves the list made from the list as it stands with the changes not yet shown back. */
  onSave: (change: (apps: string[]) => string[]) => void;
}

/** The programs whose copies are not recorded. */
export function ExcludedApps({ apps, platform, session, onSave }: ExcludedAppsProps) {
  return (
    <ProgramList
      label="Ignore copies from these apps"
      detail={excludedAppsDetail(session)}
      apps={apps}
      placeholder={excludedAppsPlaceholder(platform)}
      addName="Add a program to ignore"
      removeName={(name) => `Stop ignoring ${name}`}
      onSave={onSave}
    />
  );
}
