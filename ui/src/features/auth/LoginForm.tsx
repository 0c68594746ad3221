import { useState, type FormEvent } from "react";
import { Alert, Button, PasswordInput, Stack, TextInput, Title } from "@mantine/core";
import { useMutation } from "@tanstack/react-query";
import { login } from "../../api";
import { useUser } from "../../stores";
import { loginFeedback, type LoginFeedback } from "./loginFailure";

interface LoginFormProps {
  /** Runs after a successful sign-in. */
  onSuccess?: () => void;
}

export function LoginForm({ onSuccess }: LoginFormProps) {
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [feedback, setFeedback] = useState<LoginFeedback>({});
  const signIn = useUser((state) => state.signIn);

  const mutation = useMutation({
    mutationFn: () => login(username, password),
    onSuccess: async (answer) => {
      await signIn(answer.token, answer.user);
      onSuccess?.();
    },
    onError: (error) => {
      setFeedback(loginFeedback(error));
      console.error("sign-in failed", error);
    },
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setFeedback({});
    mutation.mutate();
  };

  return (
    <>
      <Title order={2} ta="center">
        Login
      </Title>
      <form onSubmit={submit} noValidate>
        <Stack gap="1rem" mt="1.5rem" miw="18rem">
          <TextInput label="Email" value={username} onChange={(e) => setUsername(e.currentTarget.value)} error={feedback.username} />
          <PasswordInput label="Password" value={password} onChange={(e) => setPassword(e.currentTarget.value)} error={feedback.password} />
          {feedback.message && (
            <Alert color="red" variant="filled" role="alert">
              {feedback.message}
            </Alert>
          )}
          <Button type="submit" loading={mutation.isPending}>
            Login
          </Button>
        </Stack>
      </form>
    </>
  );
}
